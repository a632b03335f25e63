// Reads two complex numbers into records on the heap, prints their sum,
// difference, quotient, arguments and moduli, then solves a quadratic
// equation.
#include <cstdlib>
#include <iostream>

// The whole program is one translation unit: the record's functions are
// compiled here.
#include "complexe.cpp"  // NOLINT(bugprone-suspicious-include): the program is one translation unit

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
    // The records are made with new and released with delete at the end, to
    // show both beside the pointers; records in main's own storage, passed as
    // &n1, would serve the pointer functions as well. They start at zero for
    // the reads skipped once the stream has failed (see lire, in complexe.cpp).
    auto* n1 = new complexe{0, 0};
    auto* n2 = new complexe{0, 0};
    auto* resultat = new complexe{0, 0};

    std::cout << "Pour le premier nombre complexe:" << std::endl;
    lecture2(n1);
    std::cout << "Pour le second nombre complexe:" << std::endl;
    lecture2(n2);

    sommePointeurs(n1, n2, resultat);
    std::cout << "Somme: " << resultat->reel << " + " << resultat->im << "i" << std::endl;
    soustractionPointeurs(n1, n2, resultat);
    std::cout << "Soustraction: " << resultat->reel << " + " << resultat->im << "i" << std::endl;
    divisionPointeurs(n1, n2, resultat);
    std::cout << "Division: " << resultat->reel << " + " << resultat->im << "i" << std::endl;

    argumentPointeurs(n1, resultat);
    std::cout << "Argument du premier complexe: " << resultat->reel << " rd" << std::endl;
    argumentPointeurs(n2, resultat);
    std::cout << "Argument du second complexe: " << resultat->reel << " rd" << std::endl;

    modulePointeurs(n1, resultat);
    std::cout << "Module du premier complexe: " << resultat->reel << std::endl;
    modulePointeurs(n2, resultat);
    std::cout << "Module du second complexe: " << resultat->reel << std::endl;

    secondDegre();

    delete n1;
    delete n2;
    delete resultat;
    return 0;
}
