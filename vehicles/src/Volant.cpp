#include "Volant.h"

// The parameter is a copy of the caller's string, copy-assigned in turn:
// the by-value form is the one this class shows.
void Volant::setVolant(std::string type) { _type = type; }

std::string Volant::getVolant() const { return _type; }
