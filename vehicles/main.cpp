// Builds a car and a bicycle out of their components, gives each a brand
// and lets each describe itself.
#include <cstdlib>
#include <iostream>

#include "Velo.h"
#include "Voiture.h"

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
    Voiture maVoiture;
    Velo monVelo;

    maVoiture.setMarque("Ferrari");
    maVoiture.afficher();

    std::cout << std::endl;

    monVelo.setMarque("Giant");
    monVelo.afficher();

    return 0;
}
