#pragma once

// A complex number as a plain record: two public fields, no constructor and
// no operation of its own. The functions below hand it over by value, by
// reference and through pointers.
typedef struct complexe {  // NOLINT(modernize-use-using): the record is shown in its C form
    double reel;
    double im;
} complexe;

// Each reading function prompts on std::cout, extracts the real part then
// the imaginary part from std::cin, and discards the one character after
// them (normally the end-of-line; nothing once the stream has failed).

// Reads into a local record and returns it by value.
complexe lectureSimple();
// Reads into the caller's record through the reference.
void lecture1(complexe& retour);
// Reads into the record that the pointer designates.
void lecture2(complexe* retour);

// n1 + n2, operands and result by value.
complexe somme(complexe n1, complexe n2);

// The pointer functions write only into *resultat.

// On odd input the functions below divide by zero or overflow. ISO C++ leaves a
// division by zero undefined ([expr.mul]), and since CWG 2723 an overflow to
// infinity is in range. GCC and Clang, on these targets, follow IEEE 754: an
// infinity, or NaN where no value is defined (0 / 0, inf - inf, inf * 0).

// *resultat = *n1 + *n2.
void sommePointeurs(complexe* n1, complexe* n2, complexe* resultat);
// *resultat = *n1 - *n2.
void soustractionPointeurs(complexe* n1, complexe* n2, complexe* resultat);
// *resultat = the complex quotient *n1 / *n2. A divisor whose squared
// modulus is 0 (a zero one, or one so small that its square underflows, as
// 1e-200) divides by zero: NaN in both parts for a zero divisor, an infinity
// or NaN in each part for a tiny one.
void divisionPointeurs(complexe* n1, complexe* n2, complexe* resultat);
// resultat->reel = atan(n1->im / n1->reel): the true argument when the real
// part is positive, off by pi when it is negative. A zero real part divides by
// zero: +-infinity, so +-pi/2, or NaN for 0 / 0. resultat->im is left as it was.
void argumentPointeurs(complexe* n1, complexe* resultat);
// resultat->reel = the modulus of *n1. resultat->im is left as it was.
void modulePointeurs(complexe* n1, complexe* resultat);

// Asks for the coefficients a, b and c of a x^2 + b x + c = 0, with a prompt
// that ends no line so that they can be typed after it (on that line or on
// the next ones), and prints its two roots: real and distinct, equal, or
// complex. Works in single precision. Nothing refuses a = 0: the divisions by
// 2a then divide by zero, as above.
void secondDegre();
