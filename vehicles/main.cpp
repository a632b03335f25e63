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

    return 0;
}
