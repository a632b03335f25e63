// A libFuzzer harness for a whole interactive program: each input becomes
// the program's standard input, and its output is thrown away. The program's
// main.cpp is compiled with main renamed to program_main.
//
// When FUZZ_MAX_LEADING_NUMBER is defined, inputs whose first number exceeds
// it are skipped: rotate90 asks for size * size cells by design, so a large
// size makes a long run, not a fault.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "Redirect.h"

int program_main();

namespace {

// A stream buffer that accepts everything and keeps nothing.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
#ifdef FUZZ_MAX_LEADING_NUMBER
    {
        std::istringstream first(text);
        long long leading = 0;
        if (first >> leading && leading > FUZZ_MAX_LEADING_NUMBER) {
            return 0;
        }
    }
#endif
    std::istringstream input(text);
    NullBuffer discard;
    const Redirect in(std::cin, input.rdbuf());
    const Redirect out(std::cout, &discard);
    const Redirect err(std::cerr, &discard);
    program_main();
    return 0;
}
