#include "Etudiant.h"

#include <iostream>

Etudiant::Etudiant(const char* nom) : _nom(nom), _age(0) {}

Etudiant::Etudiant() : _age(0) {}

char* Etudiant::getNom() {
    std::cout << "Classe etudiant: ";
    return _nom.getTexte();
}

void Etudiant::setNom(const Nstring& nom) { _nom = nom; }

int Etudiant::getAge() { return _age; }

void Etudiant::setAge(int age) { _age = age; }

// resultat is returned by name. GCC, Clang and MSVC with /Zc:nrvo build it
// in the caller's storage (a permitted elision, never a required one), so
// the return writes no line; without that elision, the copy constructor
// would copy it out and write the copy line once more.
Etudiant operator+(Etudiant p, int ajout) {
    Etudiant resultat;
    resultat.setAge(p.getAge() + ajout);
    return resultat;
}
