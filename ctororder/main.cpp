// Shows the order in which the constructors and destructors of a base
// class, a member object and the derived class run.
#include <iostream>

#include "C.h"

int main() {
    C instanceDeC;  // B, then A, then C; destroyed in the reverse order on return
    // Status 1 and a message if any write to std::cout failed (a full disk, a closed output).
    return std::cout.flush() ? 0 : (std::cerr << "Erreur: sortie standard non ecrite\n", 1);
}
