#pragma once

#include "A.h"
#include "B.h"

// Derives from B and holds an A by value. Building a C runs B(), then A()
// for the member, then the body of C(); destroying it runs the same three
// in reverse.
// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): only traced, never copied
class C : public B {
public:
    // Writes "Constructeur de C" once its base and its member are built.
    C();
    // Writes "Destructeur de C" before its member and its base are destroyed.
    ~C() override;

private:
    A instanceDeA;
};
