#include "A.h"

#include <iostream>

A::A() { std::cout << "Constructeur de A" << std::endl; }

A::~A() { std::cout << "Destructeur de A" << std::endl; }
