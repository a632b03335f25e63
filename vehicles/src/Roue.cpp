#include "Roue.h"

#include <iostream>

Roue::Roue(int nombreRoues) : _nombreRoues(nombreRoues) {}

void Roue::afficherNombreRoues() const {
    std::cout << "J'ai " << _nombreRoues << " roues" << std::endl;
}
