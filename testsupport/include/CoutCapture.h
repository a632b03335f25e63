#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Redirects std::cout into a string for as long as the object lives, so a
// test can see exactly what the code under test wrote. The original stream
// buffer is put back on destruction, also when the test fails part way.
class CoutCapture {
public:
    CoutCapture() : _saved(std::cout.rdbuf(_buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(_saved); }

    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    CoutCapture(CoutCapture&&) = delete;
    CoutCapture& operator=(CoutCapture&&) = delete;

    // Everything written to std::cout since construction or the last take().
    std::string take() {
        std::string text = _buffer.str();
        _buffer.str("");
        return text;
    }

private:
    std::ostringstream _buffer;
    std::streambuf* _saved;
};
