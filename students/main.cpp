// Four students show construction from a name, copy construction, copy
// assignment and operator+, with the trace line of every copy and
// assignment of their Personne part.
#include <iostream>

#include "Etudiant.h"

int main() {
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

    // Status 1 and a message if any write to std::cout failed (a full disk, a closed output).
    return std::cout.flush() ? 0 : (std::cerr << "Erreur: sortie standard non ecrite\n", 1);
}
