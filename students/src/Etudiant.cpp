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

// resultat is returned by name and built in the caller's storage: no copy,
// no trace line on return.
Etudiant operator+(Etudiant p, int ajout) {
    Etudiant resultat;
    resultat.setAge(p.getAge() + ajout);
    return resultat;
}
