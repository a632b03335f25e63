// Feeds arbitrary text to Nstring's extraction, word after word, and checks
// each word against std::string's extraction limited to the same 98 chars
// (up to its first NUL, where a char text ends). A copy and an assignment of
// every word must compare equal to it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "Nstring.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::cerr << "Nstring fuzzer: " << what << std::endl;
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::istringstream oracle(text);
    Nstring s("avant");
    std::string previous = "avant";
    for (;;) {
        std::string word;
        oracle.width(98);
        const bool expected = static_cast<bool>(oracle >> word);
        const bool read = static_cast<bool>(in >> s);
        check(read == expected, "extraction succeeded where std::string's did not, or the reverse");
        if (!read) {
            // A failed read leaves the previous word.
            check(previous == s.getTexte(), "a failed read changed the string");
            break;
        }
        check(std::strlen(s.getTexte()) <= 98, "a word longer than 98 chars");
        check(word.substr(0, word.find('\0')) == s.getTexte(),
              "the word differs from std::string's");
        const Nstring copy(s);
        check(copy == s, "a copy differs from its source");
        Nstring assigned;
        assigned = s;
        check(assigned == s, "an assigned string differs from its source");
        previous = s.getTexte();
    }
    return 0;
}
