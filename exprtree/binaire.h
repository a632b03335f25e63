#pragma once

#include <string>

#include "expression.h"

// An operator of two operands, printed as (left name right). Neither
// operand is owned, and one node may be the operand of several parents.
// The operands are protected, as Expression's _nom is: a choice of this demo.
// Each eval evaluates its left operand first, as the text reads (a + b alone
// leaves the order unspecified); no eval writes, so the order never shows.
class Binaire : public Expression {
public:
    Binaire(const std::string& nom, Expression* left, Expression* right)
        : Expression(nom), _opleft(left), _opright(right) {}

    double eval() const override = 0;
    std::string str() const override {
        std::string texte = "(";
        texte += _opleft->str();
        texte += " ";
        texte += _nom;
        texte += " ";
        texte += _opright->str();
        texte += ")";
        return texte;
    }

protected:
    Expression* _opleft;
    Expression* _opright;
};

class Somme : public Binaire {
public:
    Somme(Expression* left, Expression* right) : Binaire("+", left, right) {}

    double eval() const override {
        const double left = _opleft->eval();
        return left + _opright->eval();
    }
};

// 1.0 when left is strictly greater than right, otherwise 0.0 (also when
// either value is not a number).
class Superieur : public Binaire {
public:
    Superieur(Expression* left, Expression* right) : Binaire(">", left, right) {}

    double eval() const override {
        const double left = _opleft->eval();
        return left > _opright->eval() ? 1.0 : 0.0;
    }
};

class Produit : public Binaire {
public:
    Produit(Expression* left, Expression* right) : Binaire("*", left, right) {}

    double eval() const override {
        const double left = _opleft->eval();
        return left * _opright->eval();
    }
};
