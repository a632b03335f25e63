#pragma once

#include <istream>
#include <ostream>

// A complex number held as two doubles. Both constructors and the
// destructor write a trace line to std::cout, so every object built (copies
// included) or destroyed shows on the console. Its user-declared copy
// operations and destructor keep the compiler from declaring move operations,
// so a Complex that could be moved is copied instead.
class Complex {
public:
    // Stores both parts and writes "Entree dans le constructeur".
    Complex(double reel, double im);
    // Copies both parts, then writes "Entree dans le constructeur de copie".
    Complex(const Complex& copie);
    // Writes "Entree dans le destructeur".
    ~Complex();

    double getReel() const;
    void setReel(double reel);
    double getIm() const;
    void setIm(double im);

    // The modulus, sqrt(reel * reel + im * im).
    double module();

    // Copies both parts unless c is this very object. Writes nothing.
    Complex& operator=(const Complex& c);

    // Prompts on std::cout, whatever stream it reads, then extracts the real
    // part and the imaginary part from is. A part that fails to parse becomes
    // 0 and fails the stream; one out of range fails it too, and libstdc++
    // stores the largest or the lowest (most negative) double. Every later
    // read is then skipped and leaves its part as it was.
    friend std::istream& operator>>(std::istream& is, Complex& c1);

private:
    double _reel;
    double _im;
};

// The four operators take both operands by value (one copy line each) and
// return the result by value (Complex.cpp says why the return writes no
// line). They work part by part: * and / are not the complex product and
// quotient.
// A zero part in the divisor divides by zero: undefined in ISO C++, and with
// the IEEE 754 arithmetic of GCC and Clang here an infinity, or NaN for 0 / 0.
Complex operator+(Complex c1, Complex c2);
Complex operator-(Complex c1, Complex c2);
Complex operator*(Complex c1, Complex c2);
Complex operator/(Complex c1, Complex c2);

// Writes "Complex: <reel> + <im> i" and ends the line.
std::ostream& operator<<(std::ostream& os, const Complex& c1);
