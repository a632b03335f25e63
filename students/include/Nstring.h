#pragma once

#include <istream>
#include <ostream>

// A character string written by hand: a heap buffer of chars ended by a NUL,
// with the character count stored beside it. Every string owns its buffer,
// and copying or assigning a string copies its characters.
class Nstring {
public:
    // The text "[vide]", length 6.
    Nstring();
    // A copy of chaine. Not explicit, as std::string's is not: a text
    // converts to an Nstring wherever one is expected (setNom("Bob")).
    // cppcheck-suppress noExplicitConstructor
    Nstring(const char* chaine);
    // A copy of the characters of chaine, stored length included.
    Nstring(const Nstring& chaine);
    // Releases the buffer.
    ~Nstring();

    // The number of chars before the first NUL of chaine.
    static int longueur(const char* chaine);
    // A new buffer holding chaine and its NUL; sets length to its count.
    // The caller takes the buffer.
    char* copie(const char* chaine);

    // Both return a copy of the assigned string, a choice of this demo: each
    // assignment makes one more buffer, released with the copy. A real
    // assignment returns Nstring& (C++ Core Guidelines C.60).
    Nstring operator=(const char* chaine);
    Nstring operator=(const Nstring& chaine);

    // 1 when both strings have the same length and the same chars, else 0.
    int estEgal(const Nstring& b) const;
    // getTexte and afficher are not const, a choice of this demo: a real class
    // declares them const.
    // The buffer itself, valid until the text is replaced or the string dies.
    char* getTexte();
    // Writes the text and ends the line.
    void afficher();
    // Replaces the char at position when 0 <= position < length; otherwise
    // does nothing.
    void setCarAt(int position, char remplacement);

    // A friend: it replaces the private buffer itself, without the copy that
    // operator= would return.
    friend std::istream& operator>>(std::istream& in, Nstring& chaine);

private:
    // A new buffer holding the first nombre chars of chaine and a NUL; sets
    // length to nombre.
    char* copie(const char* chaine, long nombre);

    char* texte = nullptr;
    long length = 0;
};

// The result of a.estEgal(b).
int operator==(const Nstring& a, const Nstring& b);
// Writes the text, with no end-of-line.
std::ostream& operator<<(std::ostream& out, Nstring& chaine);
// Skips white space and reads one word (cut after 98 chars, the rest staying
// in the stream). When no word can be read, the string keeps its text.
std::istream& operator>>(std::istream& in, Nstring& chaine);
