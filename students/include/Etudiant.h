#pragma once

#include "Nstring.h"
#include "Personne.h"

// A student. It declares a name and an age of its own, which hide those of
// its Personne part: a student holds two pairs, and nothing keeps them in
// step. Its accessors use its own pair; seen as a Personne, the person's.
//
// Etudiant declares no copy operations: the ones the compiler declares copy
// the Personne part first (writing its trace line), then the own pair. The
// user-declared destructor makes them deprecated and keeps the compiler from
// declaring move operations, so an Etudiant that could be moved is copied.
class Etudiant : public Personne {
public:
    // Person part "Sans nom", 0; own name copied from nom, own age 0.
    explicit Etudiant(const char* nom);
    // Person part "Sans nom", 0; own name "[vide]", own age 0.
    Etudiant();
    ~Etudiant() override = default;

    // getNom and getAge are not const, and getNom writes, as in Personne.
    // Writes "Classe etudiant: " (no end-of-line), then returns the own
    // name's text.
    char* getNom();
    void setNom(const Nstring& nom);
    int getAge();
    void setAge(int age);

protected:
    // Same names as the members of Personne, which they hide by design;
    // protected, as in Personne.
    Nstring _nom;
    int _age;
};

// A new default student whose own age is p's own age plus ajout. p is taken
// by value, so passing a student writes the copy line once.
Etudiant operator+(Etudiant p, int ajout);
