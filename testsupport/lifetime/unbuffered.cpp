// Loaded into a program that GDB watches (LD_PRELOAD), so that every byte the
// program inserts into std::cout reaches its standard output at once, while
// the code that inserts it is still on the stack. Its constructor runs before
// any code of the program itself, static initialisers included: the dynamic
// loader initialises a preloaded library before the executable.
#include <cstdio>
#include <iostream>

namespace {

struct Unbuffered {
    Unbuffered() {
        // stdio writes each byte as it is given, and std::cout flushes after
        // every insertion: its own buffer, which it uses once the program
        // calls std::ios_base::sync_with_stdio(false), holds nothing either.
        // Including <iostream> above has constructed std::cout by now.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::cout.setf(std::ios_base::unitbuf);
    }
};

const Unbuffered unbuffered;

}  // namespace
