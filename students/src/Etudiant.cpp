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

// resultat is returned by name: the compiler may build it straight in the
// caller's storage (the named return value optimisation, which the language
// permits and never requires; GCC and Clang do it here), so the return
// writes no line. Without that elision the copy constructor would copy it
// out and write the copy line once more.
Etudiant operator+(Etudiant p, int ajout) {
    Etudiant resultat;
    resultat.setAge(p.getAge() + ajout);
    return resultat;
}
