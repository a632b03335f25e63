#pragma once

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

// The number as the stream's default formatting writes it: six significant
// digits, general notation ("1", "1.8", "1e+06", "0.523599").
inline std::string string_from_double(double val) {
    std::ostringstream flux;
    flux << val;
    return flux.str();
}

// A node of an arithmetic expression tree. Any tree is evaluated and
// printed through a pointer or reference to this base.
// Its protected data is a choice of this demo: elsewhere data is private,
// with accessors (C++ Core Guidelines C.133).
class Expression {
public:
    // Copies the name (a symbol, a function's name or a number's text, all
    // short); no member function writes _nom afterwards.
    // NOLINTNEXTLINE(modernize-pass-by-value): a move saves nothing on names this short
    explicit Expression(const std::string& nom) : _nom(nom) {}
    // Releases the name only: a node never owns its operands.
    virtual ~Expression() = default;

    // The numeric value of the tree rooted at this node.
    virtual double eval() const = 0;
    // The tree in fully parenthesised text form.
    virtual std::string str() const { return _nom; }

protected:
    std::string _nom;
};

// Writes the node's text form, and nothing else.
inline std::ostream& operator<<(std::ostream& os, const Expression& exp) {
    os << exp.str();
    return os;
}

// A leaf holding a number. Its text is computed once, at six significant
// digits; its value keeps full double precision.
class Constante : public Expression {
public:
    explicit Constante(double val) : Expression(string_from_double(val)), _value(val) {}

    double eval() const override { return _value; }

private:
    double _value;
};

// A function of one operand, printed as name(operand). The operand is not
// owned: whoever builds the tree keeps it alive. It is protected, as _nom is.
class Unaire : public Expression {
public:
    Unaire(const std::string& nom, Expression* op) : Expression(nom), _op(op) {}

    double eval() const override = 0;
    std::string str() const override { return _nom + "(" + _op->str() + ")"; }

protected:
    Expression* _op;
};

// The cosine of its operand, in radians.
class Cos : public Unaire {
public:
    explicit Cos(Expression* op) : Unaire("cos", op) {}

    double eval() const override { return std::cos(_op->eval()); }
};

// The sine of its operand, in radians.
class Sin : public Unaire {
public:
    explicit Sin(Expression* op) : Unaire("sin", op) {}

    double eval() const override { return std::sin(_op->eval()); }
};
