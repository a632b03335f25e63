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

// main formats no number of seven or more digits before the point (the
// default format writes a million as 1e+06) and none below 1e-4: these two
// cases show the exponent form here only.
INSTANTIATE_TEST_SUITE_P(Values, StringFromDouble,
                         testing::Values(FormatCase{"Million", 1000000.0, "1e+06"},
                                         FormatCase{"HundredThousandth", 0.00001, "1e-05"}),
                         CaseName());

// main prints the cosine of this constant, which rounds to 0.5 even from a
// value stored in single precision: the value itself shows here only.
TEST(Constante, EvaluatesToExactlyTheDoubleItWasGiven) {
    const Constante third(pi / 3);
    EXPECT_EQ("1.0472", third.str());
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
    EXPECT_EQ(GetParam().text, root->str());
    EXPECT_DOUBLE_EQ(root->eval(), GetParam().value);
}

// Each case is a tree that main does not build.
INSTANTIATE_TEST_SUITE_P(
    Trees, Tree,
    testing::Values(
        // A unary node prints its operand's text, not its value.
        TreeCase{"SinOfCos", [](Arbre& a) { return a.make<Sin>(a.make<Cos>(a.constante(0))); },
                 "sin(cos(0))", std::sin(1.0)},
        // A comparison that holds gives 1 exactly; main prints it as a bool.
        TreeCase{"GreaterHolds",
                 [](Arbre& a) { return a.make<Superieur>(a.constante(2), a.constante(1.8)); },
                 "(2 > 1.8)", 1.0},
        TreeCase{"GreaterEqualValues",
                 [](Arbre& a) { return a.make<Superieur>(a.constante(1.8), a.constante(1.8)); },
                 "(1.8 > 1.8)", 0.0},
        TreeCase{"GreaterFails",
                 [](Arbre& a) { return a.make<Superieur>(a.constante(1), a.constante(2)); },
                 "(1 > 2)", 0.0},
        // A product whose double is not its float's: 0.30000000000000004, not 0.3000000119.
        TreeCase{"ProductInDouble",
                 [](Arbre& a) { return a.make<Produit>(a.constante(0.1), a.constante(3)); },
                 "(0.1 * 3)", 0.1 * 3}),
    CaseName());

// The nodes compute in double: each value is the library's own for the same
// doubles, to the last bit, where the six digits that main prints would
// hide a float on the way. The operands are read at run time, so that both
// sides come from the same library, not one from the compiler's folding.
TEST(Values, AreComputedInDouble) {
    volatile double third = pi / 3;
    volatile double sixth = pi / 6;
    Arbre a;
    EXPECT_EQ(a.make<Cos>(a.constante(third))->eval(), std::cos(third));
    const Expression* sum = a.make<Somme>(
        a.constante(1), a.make<Produit>(a.constante(2), a.make<Sin>(a.constante(sixth))));
    EXPECT_EQ(sum->eval(), 1.0 + 2.0 * std::sin(sixth));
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
    EXPECT_EQ("(2 + 3)", os.str());
    returned << "|" << sum;
    EXPECT_EQ("(2 + 3)|(2 + 3)", os.str());
}

TEST(Destruction, LeavesTheOperandsUsable) {
    Constante zero(0.0);
    Constante one(1.0);
    Somme sum(&one, &zero);
    {
        std::unique_ptr<Expression> cosine = std::make_unique<Cos>(&sum);
        std::unique_ptr<Expression> comparison = std::make_unique<Superieur>(&sum, &zero);
        EXPECT_EQ("((1 + 0) > 0)", comparison->str());
    }  // both destroyed through a pointer to Expression
    EXPECT_EQ("(1 + 0)", sum.str());
    EXPECT_EQ(sum.eval(), 1.0);
    EXPECT_EQ(zero.eval(), 0.0);
}

}  // namespace
