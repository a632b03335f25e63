#include "B.h"

#include <iostream>

B::B() { std::cout << "Constructeur de B" << std::endl; }

B::~B() { std::cout << "Destructeur de B" << std::endl; }
