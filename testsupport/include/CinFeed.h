#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include "Redirect.h"

// Makes std::cin read the given text for as long as the object lives.
class CinFeed {
public:
    explicit CinFeed(const std::string& text) : _buffer(text) {}

    // What the code under test has not read yet.
    std::string rest() {
        std::string left;
        std::getline(std::cin, left, '\0');
        return left;
    }

private:
    std::istringstream _buffer;
    Redirect _redirect{std::cin, _buffer.rdbuf()};
};
