#pragma once

#include "Nstring.h"

// A person with a name and an age. Every copy and every assignment writes a
// trace line, also when the person is the base part of an Etudiant. Its
// user-declared copy operations and destructor keep the compiler from
// declaring move operations, so a Personne that could be moved is copied.
class Personne {
public:
    // Name "Sans nom", age 0.
    Personne();
    // Name copied from nom, age 0.
    explicit Personne(const char* nom);
    // Copies the name and the age (the member initialisers run before the
    // body), then writes "Constructeur de copie de Personne herite par
    // Etudiant".
    Personne(const Personne& p);
    virtual ~Personne() = default;

    // Writes "Surcharge de = dans Personne herite par Etudiant" on every
    // call, then copies the name and the age unless p is this very object.
    Personne& operator=(const Personne& p);

    // getNom and getAge are not const, a choice of this demo: a real class
    // declares them const.
    // Writes "Classe personne: " (no end-of-line), then returns the name's text:
    // a getter that writes is this demo's choice too; elsewhere it only returns.
    char* getNom();
    void setNom(const Nstring& nom);
    int getAge();
    void setAge(int age);

protected:
    // Protected data is a choice of this demo: elsewhere data is private, with
    // accessors (C++ Core Guidelines C.133).
    Nstring _nom;
    int _age;
};

// A new person named "Sans nom" whose age is p's age plus ajout. p is taken
// by value, so passing a person writes the copy line once.
Personne operator+(Personne p, int ajout);
