// Four students show construction from a name, copy construction, copy
// assignment and operator+, with the trace line of every copy and
// assignment of their Personne part.
#include <cstdlib>
#include <iostream>

#include "Etudiant.h"

namespace {

// Registered first by main: runs once main has returned, after every line the program writes.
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
    Etudiant e("Anselme");
    std::cout << e.getNom() << std::endl;

    Etudiant e2 = e;  // copy construction: one trace line
    std::cout << e2.getNom() << std::endl;

    Etudiant e3;
    e3 = e2;  // copy assignment: one trace line
    std::cout << e3.getNom() << std::endl;

    Etudiant e4;
    e4.setAge(25);
    e4 = e4 + 2;  // the operand is copied (one line), the result assigned (one line)
    std::cout << e4.getAge() << " ans" << std::endl;

    return 0;
}
