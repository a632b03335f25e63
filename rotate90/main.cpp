// Reads a square table of integers, cell by cell, and prints it as entered
// and then turned a quarter turn clockwise.
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>

namespace {

// The most memory the cells of a table may take: 1 GiB, that is a side of at
// most 16384. No table a person or a file could fill comes near it, and a
// larger size would only reserve memory, row by row, that the program then
// waits to fill; refusing it first keeps the refusal quick whatever the
// machine lends.
constexpr long long kOctetsCellulesMax = 1LL << 30;

// Whether the cells of a table of side taille (0 or more) fit in
// kOctetsCellulesMax.
bool tailleAcceptable(int taille) {
    const long long cellules = static_cast<long long>(taille) * taille;
    return cellules <= kOctetsCellulesMax / static_cast<long long>(sizeof(int));
}

// Releases the first lignes rows of the table, then the array of rows.
void liberer(int** tableau, int lignes) {
    for (int i = 0; i < lignes; ++i) {
        delete[] tableau[i];
    }
    delete[] tableau;
}

// The last check of the output. main registers it first thing, so it runs
// once main has returned, after every line the program writes. If any write
// to std::cout failed (a full disk, a closed output), it says so and ends the
// program with status 1 through std::_Exit: calling std::exit again from a
// function that std::exit runs would be undefined.
void verifierSortie() {
    if (!std::cout.flush()) {
        std::cerr << "Erreur: sortie standard non ecrite\n";
        std::_Exit(1);
    }
}

// Refuses a size for which no table can be made.
int refuser() {
    std::cerr << "Erreur: taille de tableau invalide" << std::endl;
    return 1;
}

// Reads the size, then discards the one character after it.
int lireTaille() {
    // A size that is not a number fails the read, which stores 0 (with no
    // input at all, nothing is read and taille keeps its 0): an empty table.
    // A number too large for an int also fails the read, which stores the
    // largest or lowest int: that size, like a negative one or one whose
    // cells would pass the limit, is then refused before anything is
    // allocated.
    int taille = 0;
    std::cin >> taille;
    // A size that ends the input meets the end of the input as it is read;
    // this discard then fails, as it finds the stream no longer good, and
    // the size read is good all the same.
    std::cin.ignore();
    return taille;
}

// Makes the rows, their cells unset; nullptr, with the rows made released, if memory runs out.
int** creerTableau(int taille) {
    const auto n = static_cast<std::size_t>(taille);
    int** tableau = nullptr;
    int lignes = 0;
    try {
        tableau = new int*[n];
        for (; lignes < taille; ++lignes) {
            tableau[lignes] = new int[n];
        }
    } catch (const std::bad_alloc&) {
        if (tableau != nullptr) {
            liberer(tableau, lignes);
        }
        return nullptr;
    }
    return tableau;
}

// Asks for each cell, row by row, and reads it; false as soon as a prompt cannot be written.
bool lireCellules(int** tableau, int taille) {
    std::cout << "Entrez les valeurs de votre tableau" << std::endl;
    for (int i = 0; i < taille; ++i) {
        for (int j = 0; j < taille; ++j) {
            std::cout << "Ligne " << i + 1 << " Colonne " << j + 1 << std::endl;
            if (!std::cout) {  // a cell whose prompt is lost is not asked for
                return false;
            }
            // A cell is set only once it is asked for, so that the memory
            // touched follows the cells read. Its 0 is what it keeps when its
            // read is skipped, once the stream has failed.
            tableau[i][j] = 0;
            std::cin >> tableau[i][j];
            std::cin.ignore();
        }
    }
    return true;
}

// Prints the table as entered, a row a line.
void afficher(int** tableau, int taille) {
    std::cout << "Tableau original" << std::endl;
    for (int i = 0; i < taille; ++i) {
        for (int j = 0; j < taille; ++j) {
            std::cout << tableau[i][j] << " ";
        }
        std::cout << std::endl;
    }
}

// Prints the table turned a quarter turn clockwise: row i is column i read from the bottom up.
void afficherTourne(int** tableau, int taille) {
    std::cout << "Tableau apres rotation de 90 degres" << std::endl;
    for (int i = 0; i < taille; ++i) {
        for (int j = 0; j < taille; ++j) {
            std::cout << tableau[taille - 1 - j][i] << " ";
        }
        std::cout << std::endl;
    }
}

}  // namespace

int main() {
    std::atexit(verifierSortie);
    std::cout << "Sens dessus dessous" << std::endl;
    std::cout << "Entrez la taille de votre tableau" << std::endl;
    // A question that cannot be shown is not asked: with the output gone,
    // the program stops here, and verifierSortie says why.
    if (!std::cout) {
        return 1;
    }
    // A failed read needs no test: it left 0 (an empty table), or INT_MAX or INT_MIN (refused).
    const int taille = lireTaille();
    if (taille < 0 || !tailleAcceptable(taille)) {
        return refuser();
    }
    int** tableau = creerTableau(taille);
    if (tableau == nullptr) {
        return refuser();
    }
    if (!lireCellules(tableau, taille)) {
        liberer(tableau, taille);
        return 1;
    }
    afficher(tableau, taille);
    afficherTourne(tableau, taille);
    liberer(tableau, taille);
    return 0;
}
