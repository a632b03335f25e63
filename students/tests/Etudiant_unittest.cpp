#include "Etudiant.h"
#include "Personne.h"

#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "CoutCapture.h"

namespace {

const std::string copyLine = "Constructeur de copie de Personne herite par Etudiant\n";
const std::string assignLine = "Surcharge de = dans Personne herite par Etudiant\n";

// The name that getNom returns, and the label it writes on std::cout.
template <class T>
std::pair<std::string, std::string> nameOf(T& who) {
    CoutCapture out;
    const std::string name = who.getNom();
    return {out.take(), name};
}

using Labelled = std::pair<std::string, std::string>;

TEST(Personne, DefaultAndNamedWriteNothing) {
    CoutCapture out;
    Personne sansNom;
    Personne nomme("Alice");
    EXPECT_EQ("", out.take());
    EXPECT_EQ(nameOf(sansNom), Labelled("Classe personne: ", "Sans nom"));
    EXPECT_EQ(nameOf(nomme), Labelled("Classe personne: ", "Alice"));
}

// Builds a T from the arguments over storage filled with a pattern that is
// no age, and gives what `age` reads from it: an age that a constructor
// leaves unset reads as the pattern, whatever the stack held before.
template <class T, class Read, class... Args>
int ageOverPattern(Read age, const Args&... args) {
    alignas(T) std::array<unsigned char, sizeof(T)> storage{};
    // Volatile stores: kept even where the optimiser sees the constructor begin the object's life.
    volatile unsigned char* bytes = storage.data();
    for (std::size_t i = 0; i < storage.size(); ++i) {
        bytes[i] = 0x5A;
    }
    T* built = new (storage.data()) T(args...);
    const int read = age(*built);
    built->~T();
    return read;
}

TEST(Ages, EveryConstructorStartsEveryAgeAtZero) {
    const auto own = [](auto& who) { return who.getAge(); };
    const auto asPerson = [](Personne& who) { return who.getAge(); };
    EXPECT_EQ(ageOverPattern<Personne>(own), 0) << "Personne()";
    EXPECT_EQ(ageOverPattern<Personne>(own, "Alice"), 0) << "Personne(nom)";
    EXPECT_EQ(ageOverPattern<Etudiant>(own), 0) << "Etudiant()";
    EXPECT_EQ(ageOverPattern<Etudiant>(asPerson), 0) << "Etudiant(), as a Personne";
    EXPECT_EQ(ageOverPattern<Etudiant>(own, "Anselme"), 0) << "Etudiant(nom)";
    EXPECT_EQ(ageOverPattern<Etudiant>(asPerson, "Anselme"), 0) << "Etudiant(nom), as a Personne";
}

TEST(Personne, CopyWritesOneLineAndCopiesNameAndAge) {
    Personne p("Alice");
    p.setAge(30);
    CoutCapture out;
    Personne copy(p);
    EXPECT_EQ(copyLine, out.take());
    EXPECT_EQ(nameOf(copy).second, "Alice");
    EXPECT_EQ(copy.getAge(), 30);
}

TEST(Personne, AssignmentWritesOneLineAlsoToItself) {
    Personne p("Alice");
    p.setAge(30);
    Personne q;
    CoutCapture out;
    Personne& returned = (q = p);
    EXPECT_EQ(&returned, &q);  // main discards what an assignment returns
    EXPECT_EQ(assignLine, out.take());
    EXPECT_EQ(nameOf(q).second, "Alice");
    EXPECT_EQ(q.getAge(), 30);

    Personne& alias = q;
    q = alias;
    EXPECT_EQ(assignLine, out.take());
    EXPECT_EQ(nameOf(q).second, "Alice");
    EXPECT_EQ(q.getAge(), 30);
}

TEST(Personne, PlusGivesSansNomWithTheAgeShifted) {
    Personne p("Alice");
    p.setAge(30);
    CoutCapture out;
    Personne older = p + 2;
    EXPECT_EQ(copyLine, out.take());  // the by-value operand, nothing on return
    EXPECT_EQ(nameOf(older).second, "Sans nom");
    EXPECT_EQ(older.getAge(), 32);
    EXPECT_EQ((p + -5).getAge(), 25);
}

TEST(Etudiant, NamedUsesItsOwnNameAndHidesThePersonsPair) {
    Etudiant e("Anselme");
    EXPECT_EQ(nameOf(e), Labelled("Classe etudiant: ", "Anselme"));
    Personne& asPerson = e;
    EXPECT_EQ(nameOf(asPerson), Labelled("Classe personne: ", "Sans nom"));
}

TEST(Etudiant, DefaultHasVideOwnNameAndSansNomPersonName) {
    Etudiant e;
    EXPECT_EQ(nameOf(e).second, "[vide]");
    Personne& asPerson = e;
    EXPECT_EQ(nameOf(asPerson).second, "Sans nom");
}

TEST(Etudiant, AccessorsUseTheOwnPairOnlyThroughAPersonneTheOther) {
    Etudiant e("Anselme");
    Personne& asPerson = e;
    e.setAge(25);
    e.setNom(Nstring("Bertrand"));
    EXPECT_EQ(e.getAge(), 25);
    EXPECT_EQ(asPerson.getAge(), 0);
    EXPECT_EQ(nameOf(asPerson).second, "Sans nom");

    asPerson.setAge(40);
    asPerson.setNom(Nstring("Claude"));
    EXPECT_EQ(e.getAge(), 25);
    EXPECT_EQ(nameOf(e).second, "Bertrand");
    EXPECT_EQ(nameOf(asPerson).second, "Claude");
}

// Names are given as plain texts, the way a learner writes them: each
// converts to the Nstring that is expected. A text is not a person: building
// a Personne or an Etudiant from one is written out.
TEST(Etudiant, NamesConvertFromText) {
    EXPECT_FALSE((std::is_convertible_v<const char*, Etudiant>));
    EXPECT_FALSE((std::is_convertible_v<const char*, Personne>));

    Etudiant e("Anselme");
    EXPECT_EQ(nameOf(e).second, "Anselme");
    e.setNom("Bob");
    EXPECT_EQ(nameOf(e).second, "Bob");

    Personne p("Claude");
    p.setNom("Dominique");
    EXPECT_EQ(nameOf(p).second, "Dominique");
}

// main prints only the own name of a copy: the ages and the person's pair
// show here only.
TEST(Etudiant, CopyWritesOneLineAndCopiesBothPairs) {
    Etudiant e("Anselme");
    e.setAge(25);
    static_cast<Personne&>(e).setAge(40);
    CoutCapture out;
    Etudiant copy(e);
    EXPECT_EQ(copyLine, out.take());
    EXPECT_EQ(nameOf(copy).second, "Anselme");
    EXPECT_EQ(copy.getAge(), 25);
    EXPECT_EQ(static_cast<Personne&>(copy).getAge(), 40);
}

// main prints only the own name of the target: the age and the person's
// pair show here only.
TEST(Etudiant, AssignmentWritesOneLineAndCopiesBothPairs) {
    Etudiant e("Anselme");
    e.setAge(25);
    static_cast<Personne&>(e).setNom(Nstring("Personne"));
    Etudiant target;
    CoutCapture out;
    target = e;
    EXPECT_EQ(assignLine, out.take());
    EXPECT_EQ(nameOf(target).second, "Anselme");
    EXPECT_EQ(target.getAge(), 25);
    EXPECT_EQ(nameOf(static_cast<Personne&>(target)).second, "Personne");

    Etudiant& alias = target;
    target = alias;
    EXPECT_EQ(assignLine, out.take());
    EXPECT_EQ(nameOf(target).second, "Anselme");
}

// main prints only the age of the result: its names show here only.
TEST(Etudiant, PlusThenAssignWritesCopyLineThenAssignmentLine) {
    Etudiant e4;
    e4.setAge(25);
    CoutCapture out;
    e4 = e4 + 2;
    EXPECT_EQ(copyLine + assignLine, out.take());
    EXPECT_EQ(e4.getAge(), 27);
    EXPECT_EQ(nameOf(e4).second, "[vide]");
    EXPECT_EQ(nameOf(static_cast<Personne&>(e4)).second, "Sans nom");
}

}  // namespace
