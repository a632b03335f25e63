#pragma once

#include <string>

// The base of every vehicle: holds the brand and writes the brand line and
// the motor line.
class VehiculeRoulant {
public:
    VehiculeRoulant() = default;
    virtual ~VehiculeRoulant() = default;

    void setMarque(std::string marque);
    std::string getMarque() const;

    // Writes "Je suis de marque <brand>" and ends the line.
    void afficherMarque() const;
    // Writes "J'ai un moteur de <chevaux> chevaux" when aUnMoteur is true,
    // otherwise the line of a vehicle without a motor, whatever chevaux holds.
    // It reads nothing of the vehicle: the caller passes the motor's values.
    void affichageMoteur(bool aUnMoteur, int chevaux) const;

protected:
    // Protected, as the data of every class here: a choice of this demo; elsewhere
    // data is private, with accessors (C++ Core Guidelines C.133).
    std::string _marque;
};
