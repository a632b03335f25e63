#include "Volant.h"

// The parameter is a string of its own, built from the caller's argument
// (here a string literal), then copy-assigned to the member: the by-value
// form is the one this class shows.
void Volant::setVolant(std::string type) { _type = type; }

std::string Volant::getVolant() const { return _type; }
