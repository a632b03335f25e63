#include "C.h"

#include <iostream>

// Neither the base nor the member is named: the language builds B first,
// then instanceDeA, before this body runs.
C::C() { std::cout << "Constructeur de C" << std::endl; }

// After this body, the language destroys instanceDeA, then the base B.
C::~C() { std::cout << "Destructeur de C" << std::endl; }
