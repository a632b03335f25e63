// Builds three expression trees, prints each one's text form and its value.
// The heap nodes are never released: they live until the process ends.
#include <iostream>

#include "binaire.h"
#include "expression.h"

int main() {
    const double pi = 3.141592653589793;

    std::cout << "Premiere partie" << std::endl;
    Cos* c = new Cos(new Constante(pi / 3));
    const double valeurCos = c->eval();
    std::cout << *c << " = " << valeurCos << std::endl;

    std::cout << "Deuxieme partie" << std::endl;
    Constante* un = new Constante(1.0);
    Constante* deux = new Constante(2.0);
    Constante* sixiemeDePi = new Constante(pi / 6);
    Sin* sinus = new Sin(sixiemeDePi);
    Produit* produit = new Produit(deux, sinus);
    Somme* s = new Somme(un, produit);
    const double valeurSomme = s->eval();
    std::cout << *s << " = " << valeurSomme << std::endl;

    // The comparison shares the sum node s as its left operand.
    Superieur comp(s, new Constante(1.8));
    const bool superieur = comp.eval() != 0.0;
    std::cout << comp << " = " << superieur << std::endl;

    return 0;
}
