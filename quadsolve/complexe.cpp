#include "complexe.h"

#include <cmath>
#include <iostream>

namespace {

// The dialogue shared by the three reading functions. A read that fails to
// parse stores 0 and fails the stream; one out of range fails it too, and
// libstdc++ stores the largest or the lowest (most negative) value. Every
// later read is then skipped and leaves its target as it was, which is why
// the records start at zero.
void lire(complexe& retour) {
    std::cout << "Entrez le reel puis l'imaginaire:" << std::endl;
    std::cin >> retour.reel >> retour.im;
    std::cin.ignore();
}

}  // namespace

complexe lectureSimple() {
    complexe retour{0, 0};
    lire(retour);
    return retour;
}

void lecture1(complexe& retour) { lire(retour); }

void lecture2(complexe* retour) { lire(*retour); }

complexe somme(complexe n1, complexe n2) {
    complexe resultat{n1.reel + n2.reel, n1.im + n2.im};
    return resultat;
}

void sommePointeurs(complexe* n1, complexe* n2, complexe* resultat) {
    resultat->reel = n1->reel + n2->reel;
    resultat->im = n1->im + n2->im;
}

void soustractionPointeurs(complexe* n1, complexe* n2, complexe* resultat) {
    resultat->reel = n1->reel - n2->reel;
    resultat->im = n1->im - n2->im;
}

void divisionPointeurs(complexe* n1, complexe* n2, complexe* resultat) {
    const double d = n2->reel * n2->reel + n2->im * n2->im;
    resultat->reel = (n1->reel * n2->reel + n1->im * n2->im) / d;
    resultat->im = (n1->im * n2->reel - n1->reel * n2->im) / d;
}

void argumentPointeurs(complexe* n1, complexe* resultat) {
    resultat->reel = std::atan(n1->im / n1->reel);
}

void modulePointeurs(complexe* n1, complexe* resultat) {
    resultat->reel = std::sqrt(n1->reel * n1->reel + n1->im * n1->im);
}

void secondDegre() {
    // Zeros for the reads skipped once the stream has failed (see lire).
    float a = 0;
    float b = 0;
    float c = 0;

    // No end-of-line: the answer may follow on the prompt's line. std::cin is
    // tied to std::cout, so the prompt is flushed before the read.
    std::cout << "Entrez les coefficients a, b et c: ";
    std::cin >> a >> b >> c;

    const float delta = b * b - 4 * a * c;
    if (delta > 0) {
        const float x1 = (std::sqrt(delta) - b) / (2 * a);
        const float x2 = (-b - std::sqrt(delta)) / (2 * a);
        std::cout << "Les racines sont reelles et distinctes." << std::endl;
        std::cout << "x1 = " << x1 << std::endl;
        std::cout << "x2 = " << x2 << std::endl;
    } else if (delta == 0) {  // exactly zero, no tolerance
        std::cout << "Les racines sont egales et reelles." << std::endl;
        const float x1 = (std::sqrt(delta) - b) / (2 * a);
        std::cout << "x1 = x2 =" << x1 << std::endl;
    } else {  // negative, or not a number
        const float reel = -b / (2 * a);
        const float im = std::sqrt(-delta) / (2 * a);
        std::cout << "Les racines sont complexes et differentes." << std::endl;
        std::cout << "x1 = " << reel << " + " << im << " i" << std::endl;
        std::cout << "x2 = " << reel << " - " << im << " i" << std::endl;
    }
}
