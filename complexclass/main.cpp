// Reads two complex numbers and prints their sum, difference, part-by-part
// product and quotient, and their moduli. Every construction (copies
// included) and destruction of a Complex writes its trace line.
#include <cstdlib>
#include <iostream>

#include "Complex.h"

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
    Complex c1(0, 0);
    std::cin >> c1;
    std::cout << c1;

    Complex c2(0, 0);
    std::cin >> c2;
    std::cout << c2;

    Complex resultat(0, 0);

    // Each assignment: two copies for the by-value operands, the operator's
    // result, then three destructions: the result at the end of the
    // full-expression, and the two parameters there too with GCC and Clang
    // (implementation-defined), or as the operator returns with MSVC.
    std::cout << "Addition du premier et second complexe" << std::endl;
    resultat = c1 + c2;
    std::cout << resultat;

    std::cout << "Soustraction du premier et second complexe" << std::endl;
    resultat = c1 - c2;
    std::cout << resultat;

    std::cout << "Multiplication du premier et second complexe" << std::endl;
    resultat = c1 * c2;
    std::cout << resultat;

    std::cout << "Division du premier et second complexe" << std::endl;
    resultat = c1 / c2;
    std::cout << resultat;

    std::cout << "Module du premier complexe" << std::endl;
    std::cout << c1.module() << std::endl;
    std::cout << "Module du second complexe" << std::endl;
    std::cout << c2.module() << std::endl;

    return 0;  // resultat, c2, then c1 are destroyed here
}
