#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "binaire.h"
#include "expression.h"

namespace {

constexpr double pi = 3.141592653589793;

struct FormatCase {
    const char* name;
    double value;
    const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class StringFromDouble : public testing::TestWithParam<FormatCase> {};

TEST_P(StringFromDouble, UsesDefaultStreamFormatting) {
    EXPECT_EQ(string_from_double(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, StringFromDouble,
                         testing::Values(FormatCase{"One", 1.0, "1"}, FormatCase{"Two", 2.0, "2"},
                                         FormatCase{"OnePointEight", 1.8, "1.8"},
                                         FormatCase{"Million", 1000000.0, "1e+06"},
                                         FormatCase{"HundredThousand", 100000.0, "100000"},
                                         FormatCase{"TenThousandth", 0.0001, "0.0001"},
                                         FormatCase{"HundredThousandth", 0.00001, "1e-05"},
                                         FormatCase{"MinusHalf", -0.5, "-0.5"},
                                         FormatCase{"ThirdOfPi", pi / 3, "1.0472"},
                                         FormatCase{"SixthOfPi", pi / 6, "0.523599"}),
                         CaseName());

TEST(Constante, EvaluatesToExactlyTheDoubleItWasGiven) {
    const Constante third(pi / 3);
    EXPECT_EQ(third.str(), "1.0472");
    EXPECT_EQ(third.eval(), 1.0471975511965976);
}

// Owns the nodes of one test's trees. A node never owns its operands, so the
// test keeps them all and releases them together at the end; no destructor
// touches an operand, so the order does not matter.
class Arbre {
public:
    template <class Node, class... Args>
    Node* make(Args... args) {
        auto node = std::make_unique<Node>(args...);
        Node* raw = node.get();
        _nodes.push_back(std::move(node));
        return raw;
    }
    Constante* constante(double v) { return make<Constante>(v); }

private:
    std::vector<std::unique_ptr<Expression>> _nodes;
};

struct TreeCase {
    const char* name;
    std::function<Expression*(Arbre&)> build;
    const char* text;
    double value;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class Tree : public testing::TestWithParam<TreeCase> {};

TEST_P(Tree, PrintsFullyParenthesisedAndEvaluates) {
    Arbre arbre;
    const Expression* root = GetParam().build(arbre);
    EXPECT_EQ(root->str(), GetParam().text);
    EXPECT_DOUBLE_EQ(root->eval(), GetParam().value);
}

Expression* sumWithSine(Arbre& a) {
    return a.make<Somme>(a.constante(1),
                         a.make<Produit>(a.constante(2), a.make<Sin>(a.constante(pi / 6))));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, Tree,
    testing::Values(
        TreeCase{"CosOfZero", [](Arbre& a) { return a.make<Cos>(a.constante(0)); }, "cos(0)", 1.0},
        TreeCase{"SinOfCos", [](Arbre& a) { return a.make<Sin>(a.make<Cos>(a.constante(0))); },
                 "sin(cos(0))", std::sin(1.0)},
        TreeCase{"CosOfThirdOfPi", [](Arbre& a) { return a.make<Cos>(a.constante(pi / 3)); },
                 "cos(1.0472)", 0.5},
        TreeCase{"Sum", [](Arbre& a) { return a.make<Somme>(a.constante(1), a.constante(2)); },
                 "(1 + 2)", 3.0},
        TreeCase{"Product",
                 [](Arbre& a) { return a.make<Produit>(a.constante(2), a.constante(3)); },
                 "(2 * 3)", 6.0},
        TreeCase{"ProductOfSum",
                 [](Arbre& a) {
                     return a.make<Produit>(a.make<Somme>(a.constante(1), a.constante(2)),
                                            a.constante(3));
                 },
                 "((1 + 2) * 3)", 9.0},
        TreeCase{"GreaterHolds",
                 [](Arbre& a) { return a.make<Superieur>(a.constante(2), a.constante(1.8)); },
                 "(2 > 1.8)", 1.0},
        TreeCase{"GreaterEqualValues",
                 [](Arbre& a) { return a.make<Superieur>(a.constante(1.8), a.constante(1.8)); },
                 "(1.8 > 1.8)", 0.0},
        TreeCase{"GreaterFails",
                 [](Arbre& a) { return a.make<Superieur>(a.constante(1), a.constante(2)); },
                 "(1 > 2)", 0.0},
        TreeCase{"SumWithSine", sumWithSine, "(1 + (2 * sin(0.523599)))", 2.0},
        TreeCase{"ComparisonOfSum",
                 [](Arbre& a) { return a.make<Superieur>(sumWithSine(a), a.constante(1.8)); },
                 "((1 + (2 * sin(0.523599))) > 1.8)", 1.0},
        TreeCase{"SumOfComparisons",
                 [](Arbre& a) {
                     return a.make<Somme>(a.make<Superieur>(a.constante(2), a.constante(1)),
                                          a.make<Superieur>(a.constante(3), a.constante(1)));
                 },
                 "((2 > 1) + (3 > 1))", 2.0}),
    CaseName());

// The values of the scenario to the last bit, as the guide gives them: the
// cosine of the double pi / 3 is the double just above one half, the sine of
// pi / 6 the double just below, and 1 + 2 sin(pi / 6), halfway between 2 and
// the double below it, rounds to 2 exactly.
TEST(Values, AreTheDoublesBesideOneHalfAndExactlyTwo) {
    Arbre a;
    EXPECT_EQ(a.make<Cos>(a.constante(pi / 3))->eval(), std::nextafter(0.5, 1.0));
    EXPECT_EQ(a.make<Sin>(a.constante(pi / 6))->eval(), std::nextafter(0.5, 0.0));
    EXPECT_EQ(sumWithSine(a)->eval(), 2.0);
}

TEST(Superieur, NotANumberOnEitherSideGivesZero) {
    Constante nan(std::numeric_limits<double>::quiet_NaN());
    Constante one(1.0);
    EXPECT_EQ(Superieur(&nan, &one).eval(), 0.0);
    EXPECT_EQ(Superieur(&one, &nan).eval(), 0.0);
}

TEST(OutputOperator, WritesOnlyTheTextAndReturnsTheSameStream) {
    Constante two(2.0);
    Constante three(3.0);
    Somme sum(&two, &three);
    std::ostringstream os;
    std::ostream& returned = os << sum;
    EXPECT_EQ(&returned, &os);
    EXPECT_EQ(os.str(), "(2 + 3)");
    returned << "|" << sum;
    EXPECT_EQ(os.str(), "(2 + 3)|(2 + 3)");
}

TEST(Destruction, LeavesTheOperandsUsable) {
    Constante zero(0.0);
    Constante one(1.0);
    Somme sum(&one, &zero);
    {
        std::unique_ptr<Expression> cosine = std::make_unique<Cos>(&sum);
        std::unique_ptr<Expression> comparison = std::make_unique<Superieur>(&sum, &zero);
        EXPECT_EQ(comparison->str(), "((1 + 0) > 0)");
    }  // both destroyed through a pointer to Expression
    EXPECT_EQ(sum.str(), "(1 + 0)");
    EXPECT_EQ(sum.eval(), 1.0);
    EXPECT_EQ(zero.eval(), 0.0);
}

}  // namespace
