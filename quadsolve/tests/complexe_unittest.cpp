#include "complexe.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "CinFeed.h"
#include "CoutCapture.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = 3.141592653589793;

void expectPart(double actual, double expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_NEAR(actual, expected, 1e-12);
    }
}

// A function of two records through pointers, and the result it gives.
struct BinaryCase {
    const char* name;
    std::function<void(complexe*, complexe*, complexe*)> apply;
    complexe n1, n2, expected;
};

void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

class PointerOperations : public testing::TestWithParam<BinaryCase> {};

TEST_P(PointerOperations, WriteOnlyTheResult) {
    complexe n1 = GetParam().n1;
    complexe n2 = GetParam().n2;
    complexe resultat{-7, -7};
    GetParam().apply(&n1, &n2, &resultat);
    expectPart(resultat.reel, GetParam().expected.reel);
    expectPart(resultat.im, GetParam().expected.im);
    EXPECT_EQ(n1.reel, GetParam().n1.reel);
    EXPECT_EQ(n1.im, GetParam().n1.im);
    EXPECT_EQ(n2.reel, GetParam().n2.reel);
    EXPECT_EQ(n2.im, GetParam().n2.im);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerOperations,
    testing::Values(
        BinaryCase{"Sum", sommePointeurs, {3, 4}, {1, 2}, {4, 6}},
        BinaryCase{"Difference", soustractionPointeurs, {3, 4}, {1, 2}, {2, 2}},
        BinaryCase{"DifferenceNegative", soustractionPointeurs, {1, 2}, {3, 5}, {-2, -3}},
        BinaryCase{"Quotient", divisionPointeurs, {3, 4}, {1, 2}, {2.2, -0.4}},
        BinaryCase{"OneOverI", divisionPointeurs, {1, 0}, {0, 1}, {0, -1}},
        BinaryCase{
            "ZeroDivisorGivesNaNInBothParts", divisionPointeurs, {3, 4}, {0, 0}, {nan, nan}}),
    CaseName());

TEST(Somme, AgreesWithSommePointeurs) {
    complexe n1{3, 4};
    complexe n2{1, 2};
    const complexe byValue = somme(n1, n2);
    complexe throughPointers{0, 0};
    sommePointeurs(&n1, &n2, &throughPointers);
    EXPECT_EQ(byValue.reel, 4);
    EXPECT_EQ(byValue.im, 6);
    EXPECT_EQ(throughPointers.reel, byValue.reel);
    EXPECT_EQ(throughPointers.im, byValue.im);
}

// A function of one record, its expected real part; the imaginary part of
// the result is left alone.
struct UnaryCase {
    const char* name;
    std::function<void(complexe*, complexe*)> apply;
    complexe n1;
    double reel;
};

void PrintTo(const UnaryCase& c, std::ostream* os) { *os << c.name; }

class UnaryOperations : public testing::TestWithParam<UnaryCase> {};

TEST_P(UnaryOperations, SetTheRealPartOnly) {
    complexe n1 = GetParam().n1;
    complexe resultat{-7, -7};
    GetParam().apply(&n1, &resultat);
    expectPart(resultat.reel, GetParam().reel);
    EXPECT_EQ(resultat.im, -7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnaryOperations,
    testing::Values(UnaryCase{"ArgumentThreeFour", argumentPointeurs, {3, 4}, 0.9272952180016122},
                    UnaryCase{"ArgumentOneTwo", argumentPointeurs, {1, 2}, 1.1071487177940904},
                    UnaryCase{"ArgumentNegativeRealIsOffByPi", argumentPointeurs, {-1, 1}, -pi / 4},
                    UnaryCase{"ArgumentZeroRealPositiveIm", argumentPointeurs, {0, 2}, pi / 2},
                    UnaryCase{"ArgumentZeroRealNegativeIm", argumentPointeurs, {0, -2}, -pi / 2},
                    UnaryCase{"ArgumentOfZeroIsNaN", argumentPointeurs, {0, 0}, nan},
                    UnaryCase{"ModuleThreeFour", modulePointeurs, {3, 4}, 5},
                    UnaryCase{"ModuleNegative", modulePointeurs, {-3, -4}, 5},
                    UnaryCase{"ModuleZero", modulePointeurs, {0, 0}, 0}),
    CaseName());

// Each reading function, called on the text "3 4 5\n".
struct ReadCase {
    const char* name;
    std::function<complexe()> read;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Reading : public testing::TestWithParam<ReadCase> {};

TEST_P(Reading, PromptsTakesTwoNumbersAndDiscardsOneChar) {
    CinFeed in("3 4 5\n");
    CoutCapture out;
    const complexe lu = GetParam().read();
    EXPECT_EQ(out.take(), "Entrez le reel puis l'imaginaire:\n");
    EXPECT_EQ(lu.reel, 3);
    EXPECT_EQ(lu.im, 4);
    EXPECT_EQ(in.rest(), "5\n");
}

TEST_P(Reading, NumbersMaySitOnSeparateLines) {
    CinFeed in("3\n4\nsuite");
    CoutCapture out;
    const complexe lu = GetParam().read();
    EXPECT_EQ(lu.reel, 3);
    EXPECT_EQ(lu.im, 4);
    EXPECT_EQ(in.rest(), "suite");
}

INSTANTIATE_TEST_SUITE_P(Functions, Reading,
                         testing::Values(ReadCase{"LectureSimple", lectureSimple},
                                         ReadCase{"Lecture1",
                                                  [] {
                                                      complexe r{0, 0};
                                                      lecture1(r);
                                                      return r;
                                                  }},
                                         ReadCase{"Lecture2",
                                                  [] {
                                                      complexe r{0, 0};
                                                      lecture2(&r);
                                                      return r;
                                                  }}),
                         CaseName());

TEST(LectureSimple, FailedReadGivesZeros) {
    CinFeed in("x y\n");
    CoutCapture out;
    const complexe lu = lectureSimple();
    EXPECT_EQ(lu.reel, 0);
    EXPECT_EQ(lu.im, 0);
}

// The dialogue of secondDegre for one set of coefficients.
struct RootsCase {
    const char* name;
    const char* coefficients;
    const char* output;
};

void PrintTo(const RootsCase& c, std::ostream* os) { *os << c.name; }

class SecondDegre : public testing::TestWithParam<RootsCase> {};

TEST_P(SecondDegre, PrintsTheRoots) {
    CinFeed in(GetParam().coefficients);
    CoutCapture out;
    secondDegre();
    std::string text = out.take();
    // The sign of a NaN is the platform's.
    for (auto at = text.find("-nan"); at != std::string::npos; at = text.find("-nan")) {
        text.erase(at, 1);
    }
    EXPECT_EQ(text, std::string("Entrez les coefficients a, b et c: ") + GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Coefficients, SecondDegre,
    testing::Values(
        RootsCase{"Distinct", "1 -3 2",
                  "Les racines sont reelles et distinctes.\nx1 = 2\nx2 = 1\n"},
        RootsCase{"DistinctNegativeA", "-1 3 -2",
                  "Les racines sont reelles et distinctes.\nx1 = 1\nx2 = 2\n"},
        RootsCase{"Equal", "1 2 1", "Les racines sont egales et reelles.\nx1 = x2 =-1\n"},
        RootsCase{"EqualPositive", "2 -4 2", "Les racines sont egales et reelles.\nx1 = x2 =1\n"},
        RootsCase{"Complex", "1 2 5",
                  "Les racines sont complexes et differentes.\nx1 = -1 + 2 i\nx2 = -1 - 2 i\n"},
        RootsCase{"ComplexNegativeA", "-1 0 -1",
                  "Les racines sont complexes et differentes.\nx1 = 0 + -1 i\nx2 = 0 - -1 i\n"},
        RootsCase{"AZero", "0 2 1",
                  "Les racines sont reelles et distinctes.\nx1 = nan\nx2 = -inf\n"},
        RootsCase{"AAndBZero", "0 0 1", "Les racines sont egales et reelles.\nx1 = x2 =nan\n"},
        RootsCase{"NoInputGivesZeros", "", "Les racines sont egales et reelles.\nx1 = x2 =nan\n"},
        // b*b and 4ac differ by one unit in the last place of a float: not
        // exactly zero, so not the equal-roots branch.
        RootsCase{"AlmostZeroDiscriminant", "1 2 1.0000001",
                  "Les racines sont complexes et differentes.\nx1 = -1 + 0.000345267 i\n"
                  "x2 = -1 - 0.000345267 i\n"}),
    CaseName());

}  // namespace
