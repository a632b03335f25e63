// Builds three expression trees and prints each one's text form and value.
#include <cstdlib>
#include <iostream>

#include "binaire.h"
#include "expression.h"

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
    constexpr double pi = 3.141592653589793;

    // No node made with new is ever deleted: each stays alive until the program ends.

    std::cout << "Premiere partie" << std::endl;
    auto* c = new Cos(new Constante(pi / 3));
    const double valeurCos = c->eval();
    std::cout << *c << " = " << valeurCos << std::endl;

    std::cout << "Deuxieme partie" << std::endl;
    auto* un = new Constante(1.0);
    auto* deux = new Constante(2.0);
    auto* sixiemeDePi = new Constante(pi / 6);
    auto* sinus = new Sin(sixiemeDePi);
    auto* produit = new Produit(deux, sinus);
    auto* s = new Somme(un, produit);
    const double valeurSomme = s->eval();
    std::cout << *s << " = " << valeurSomme << std::endl;

    // The comparison shares the sum node s as its left operand.
    Superieur comp(s, new Constante(1.8));
    const bool superieur = comp.eval() != 0.0;
    std::cout << comp << " = " << superieur << std::endl;

    return 0;
}
