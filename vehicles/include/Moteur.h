#pragma once

// The motor of a vehicle: whether there is one, and its horsepower. The two
// values are independent.
class Moteur {
public:
    Moteur(bool aUnMoteur, int chevaux);
    virtual ~Moteur() = default;

    bool aUnMoteur() const;
    int getChevaux() const;

protected:
    bool _aUnMoteur;
    int _chevaux;
};
