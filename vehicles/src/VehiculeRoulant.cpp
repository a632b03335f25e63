#include "VehiculeRoulant.h"

#include <iostream>

VehiculeRoulant::VehiculeRoulant() {}

VehiculeRoulant::~VehiculeRoulant() {}

// The parameter is a copy of the caller's string, copy-assigned in turn.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void VehiculeRoulant::setMarque(std::string marque) { _marque = marque; }

std::string VehiculeRoulant::getMarque() const { return _marque; }

void VehiculeRoulant::afficherMarque() const {
    std::cout << "Je suis de marque " << _marque << std::endl;
}

void VehiculeRoulant::affichageMoteur(bool aUnMoteur, int chevaux) const {
    if (aUnMoteur) {
        std::cout << "J'ai un moteur de " << chevaux << " chevaux" << std::endl;
    } else {
        std::cout << "Je suis ecolo, je ne pollue pas car je n'ai pas de moteur!" << std::endl;
    }
}
