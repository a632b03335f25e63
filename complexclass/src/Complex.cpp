#include "Complex.h"

#include <cmath>
#include <iostream>

Complex::Complex(double reel, double im) : _reel(reel), _im(im) {
    std::cout << "Entree dans le constructeur" << std::endl;
}

Complex::Complex(const Complex& copie) : _reel(copie._reel), _im(copie._im) {
    std::cout << "Entree dans le constructeur de copie" << std::endl;
}

Complex::~Complex() { std::cout << "Entree dans le destructeur" << std::endl; }

double Complex::getReel() const { return _reel; }

void Complex::setReel(double reel) { _reel = reel; }

double Complex::getIm() const { return _im; }

void Complex::setIm(double im) { _im = im; }

double Complex::module() { return std::sqrt(getReel() * getReel() + getIm() * getIm()); }

Complex& Complex::operator=(const Complex& c) {
    if (this != &c) {
        _reel = c.getReel();
        _im = c.getIm();
    }
    return *this;
}

// Each operator returns resultat by name, so the compiler may build it in
// the caller's storage: an elision the language permits but never requires,
// which GCC and Clang perform here: the return then writes no line. Without
// it, the copy constructor would copy resultat out: one more copy line and
// one more destruction line. The operands are taken by value on purpose:
// their copies are part of the trace.
Complex operator+(Complex c1, Complex c2) {
    Complex resultat(0, 0);
    resultat.setReel(c1.getReel() + c2.getReel());
    resultat.setIm(c1.getIm() + c2.getIm());
    return resultat;
}

Complex operator-(Complex c1, Complex c2) {
    Complex resultat(0, 0);
    resultat.setReel(c1.getReel() - c2.getReel());
    resultat.setIm(c1.getIm() - c2.getIm());
    return resultat;
}

Complex operator*(Complex c1, Complex c2) {
    Complex resultat(0, 0);
    resultat.setReel(c1.getReel() * c2.getReel());
    resultat.setIm(c1.getIm() * c2.getIm());
    return resultat;
}

Complex operator/(Complex c1, Complex c2) {
    Complex resultat(0, 0);
    resultat.setReel(c1.getReel() / c2.getReel());
    resultat.setIm(c1.getIm() / c2.getIm());
    return resultat;
}

std::ostream& operator<<(std::ostream& os, const Complex& c1) {
    os << "Complex: " << c1.getReel() << " + " << c1.getIm() << " i" << std::endl;
    return os;
}

std::istream& operator>>(std::istream& is, Complex& c1) {
    std::cout << "Rentrez la partie reelle puis la partie imaginaire" << std::endl;
    is >> c1._reel >> c1._im;
    return is;
}
