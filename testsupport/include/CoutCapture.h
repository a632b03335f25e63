#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include "Redirect.h"

// Redirects std::cout into a string for as long as the object lives, so a
// test can see exactly what the code under test wrote.
class CoutCapture {
public:
    // Everything written to std::cout since construction or the last take().
    std::string take() {
        std::string text = _buffer.str();
        _buffer.str("");
        return text;
    }

private:
    std::ostringstream _buffer;
    Redirect _redirect{std::cout, _buffer.rdbuf()};
};
