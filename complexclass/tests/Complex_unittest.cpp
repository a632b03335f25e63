#include "Complex.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "CoutCapture.h"

namespace {

const std::string constructeur = "Entree dans le constructeur\n";
const std::string copie = "Entree dans le constructeur de copie\n";
const std::string destructeur = "Entree dans le destructeur\n";

constexpr double inf = std::numeric_limits<double>::infinity();

// One operator applied to two numbers, and the parts expected back.
// NaN in an expected part means "not a number".
struct OperatorCase {
    const char* name;
    std::function<Complex(const Complex&, const Complex&)> apply;
    double aReel, aIm, bReel, bIm;
    double reel, im;
};

void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.name; }

void expectPart(double actual, double expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_EQ(actual, expected);
    }
}

class Operators : public testing::TestWithParam<OperatorCase> {};

TEST_P(Operators, WorkPartByPart) {
    const OperatorCase& c = GetParam();
    CoutCapture out;  // the trace is checked elsewhere
    const Complex a(c.aReel, c.aIm);
    const Complex b(c.bReel, c.bIm);
    const Complex r = c.apply(a, b);
    expectPart(r.getReel(), c.reel);
    expectPart(r.getIm(), c.im);
}

const auto plus = [](const Complex& a, const Complex& b) { return a + b; };
const auto minus = [](const Complex& a, const Complex& b) { return a - b; };
const auto times = [](const Complex& a, const Complex& b) { return a * b; };
const auto divided = [](const Complex& a, const Complex& b) { return a / b; };
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, Operators,
    testing::Values(OperatorCase{"Sum", plus, 3, 4, 1, 2, 4, 6},
                    OperatorCase{"Difference", minus, 3, 4, 1, 2, 2, 2},
                    OperatorCase{"DifferenceGoesNegative", minus, 1, 2, 3, 4, -2, -2},
                    OperatorCase{"ProductIsNotComplexProduct", times, 3, 4, 1, 2, 3, 8},
                    OperatorCase{"ProductOfSquares", times, 3, 4, 3, 4, 9, 16},
                    OperatorCase{"QuotientIsNotComplexQuotient", divided, 3, 4, 1, 2, 3, 2},
                    OperatorCase{"ZeroRealDivisorInfiniteRealOnly", divided, 3, 4, 0, 2, inf, 2},
                    OperatorCase{"NegativeOverZeroIsMinusInfinity", divided, -3, 4, 0, 2, -inf, 2},
                    OperatorCase{"ZeroOverZeroIsNaNInThatPartOnly", divided, 0, 4, 0, 2, nan, 2}),
    CaseName());

struct ModuleCase {
    const char* name;
    double reel, im, module;
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class Module : public testing::TestWithParam<ModuleCase> {};

TEST_P(Module, IsTheDistanceFromZero) {
    CoutCapture out;
    Complex c(GetParam().reel, GetParam().im);
    EXPECT_DOUBLE_EQ(c.module(), GetParam().module);
}

INSTANTIATE_TEST_SUITE_P(Cases, Module,
                         testing::Values(ModuleCase{"ThreeFour", 3, 4, 5},
                                         ModuleCase{"Zero", 0, 0, 0},
                                         ModuleCase{"MinusThreeMinusFour", -3, -4, 5}),
                         CaseName());

TEST(ComplexTrace, AssigningAnOperatorResultWritesExactlySixLines) {
    const std::string sixLines =
        copie + copie + constructeur + destructeur + destructeur + destructeur;
    CoutCapture out;
    Complex c1(3, 4);
    Complex c2(1, 2);
    Complex resultat(0, 0);
    out.take();

    resultat = c1 + c2;
    EXPECT_EQ(out.take(), sixLines) << "+";
    resultat = c1 - c2;
    EXPECT_EQ(out.take(), sixLines) << "-";
    resultat = c1 * c2;
    EXPECT_EQ(out.take(), sixLines) << "*";
    resultat = c1 / c2;
    EXPECT_EQ(out.take(), sixLines) << "/";
}

TEST(ComplexTrace, CopyWritesOnlyTheCopyLine) {
    CoutCapture out;
    const Complex source(1.5, -2);
    out.take();
    const Complex copy(source);
    EXPECT_EQ(out.take(), copie);
    EXPECT_EQ(copy.getReel(), 1.5);
    EXPECT_EQ(copy.getIm(), -2);
}

TEST(ComplexTrace, EachObjectWritesOneLineWhenItEnds) {
    CoutCapture out;
    { Complex c(0, 0); }
    EXPECT_EQ(out.take(), constructeur + destructeur);
}

TEST(ComplexAssignment, SelfAssignmentWritesNothingAndChangesNothing) {
    CoutCapture out;
    Complex c(2.5, -0.5);
    Complex& alias = c;
    out.take();
    c = alias;
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(c.getReel(), 2.5);
    EXPECT_EQ(c.getIm(), -0.5);
}

TEST(ComplexOutput, WritesBothPartsAndEndsTheLine) {
    CoutCapture out;
    const Complex c(2.5, -0.5);
    std::ostringstream os;
    std::ostream& returned = os << c;
    EXPECT_EQ(&returned, &os);
    EXPECT_EQ(os.str(), "Complex: 2.5 + -0.5 i\n");
}

TEST(ComplexInput, PromptsOnStandardOutputAndLeavesTheRestInTheStream) {
    CoutCapture out;
    Complex c(0, 0);
    out.take();
    std::istringstream in("3\n-4.5 rest");
    in >> c;
    EXPECT_EQ(out.take(), "Rentrez la partie reelle puis la partie imaginaire\n");
    EXPECT_EQ(c.getReel(), 3);
    EXPECT_EQ(c.getIm(), -4.5);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, " rest");
}

TEST(ComplexInput, MalformedEntrySetsThatPartToZeroAndLeavesTheStreamFailed) {
    CoutCapture out;
    Complex c(7, 8);
    std::istringstream in("x 4");
    in >> c;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(c.getReel(), 0);
    EXPECT_EQ(c.getIm(), 8);
    in >> c;  // still prompts, reads nothing
    EXPECT_EQ(out.take(), constructeur + "Rentrez la partie reelle puis la partie imaginaire\n" +
                              "Rentrez la partie reelle puis la partie imaginaire\n");
    EXPECT_EQ(c.getIm(), 8);
}

}  // namespace
