#include "Voiture.h"

#include <iostream>

// The members are built first, in their declaration order; the steering
// word is set afterwards, in the body.
Voiture::Voiture() : rouesVoiture(4), moteurVoiture(true, 110) {
    volantVoiture.setVolant("volant");
}

void Voiture::afficher() const {
    std::cout << "Je suis une voiture" << std::endl;
    afficherMarque();
    rouesVoiture.afficherNombreRoues();
    affichageMoteur(moteurVoiture.aUnMoteur(), moteurVoiture.getChevaux());
    std::cout << "J'ai un " << volantVoiture.getVolant() << std::endl;
}
