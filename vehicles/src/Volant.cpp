#include "Volant.h"

// The parameter is a copy of the caller's string, copy-assigned in turn:
// the by-value form is the one this class shows.
// cppcheck-suppress passedByValue
void Volant::setVolant(std::string type) {
    _type = type;  // NOLINT(performance-unnecessary-value-param)
}

std::string Volant::getVolant() const { return _type; }
