#pragma once

#include <string>

// The steering of a vehicle, named by a word ("volant", "guidon").
class Volant {
public:
    // The word starts empty.
    Volant() = default;
    virtual ~Volant() = default;

    // Takes the word by value and copies it in.
    void setVolant(std::string type);
    // A copy of the word.
    std::string getVolant() const;

protected:
    std::string _type;
};
