#include "Volant.h"

Volant::Volant() {}

Volant::~Volant() {}

// The parameter is a copy of the caller's string, copy-assigned in turn.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Volant::setVolant(std::string type) { _type = type; }

std::string Volant::getVolant() const { return _type; }
