// Shows the order in which the constructors and destructors of a base
// class, a member object and the derived class run.
#include <cstdlib>
#include <iostream>

#include "C.h"

namespace {

// Registered first by main: runs once main has returned, after every line, destructors included.
// Reports a failed write of std::cout with status 1, by std::_Exit: std::exit again is undefined.
void verifierSortie() {
    if (!std::cout.flush()) {
        std::cerr << "Erreur: sortie standard non ecrite\n";
        std::_Exit(1);
    }
}

}  // namespace

int main() {
    std::atexit(verifierSortie);
    C instanceDeC;  // B, then A, then C; destroyed in the reverse order on return
    return 0;
}
