// Builds a car and a bicycle out of their components, gives each a brand
// and lets each describe itself.
#include <iostream>

#include "Velo.h"
#include "Voiture.h"

int main() {
    Voiture maVoiture;
    Velo monVelo;

    maVoiture.setMarque("Ferrari");
    maVoiture.afficher();

    std::cout << std::endl;

    monVelo.setMarque("Giant");
    monVelo.afficher();

    // Status 1 and a message if any write to std::cout failed (a full disk, a closed output).
    return std::cout.flush() ? 0 : (std::cerr << "Erreur: sortie standard non ecrite\n", 1);
}
