#pragma once

#include <ios>
#include <streambuf>

// Gives a stream another buffer for as long as the object lives. The
// stream's own buffer and state are put back on destruction, also when a
// test fails part way; the state is saved first, since giving the stream
// another buffer clears it.
class Redirect {
public:
    Redirect(std::ios& stream, std::streambuf* buffer)
        : _stream(stream), _state(stream.rdstate()), _saved(stream.rdbuf(buffer)) {}
    ~Redirect() {
        _stream.rdbuf(_saved);
        _stream.clear(_state);
    }

    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    std::ios& _stream;
    std::ios::iostate _state;
    std::streambuf* _saved;
};
