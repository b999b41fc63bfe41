// QVKConditionEvaluator: the truth of a conditional question's condition expression.
//
// An expression is a JSON array [operand, operator, operand, operator, operand, ...], evaluated
// strictly from left to right without precedence: [a, op1, b, op2, c] is ((a op1 b) op2 c). The
// array of one element [expression] is the expression it holds. Operands: a nested array is a
// sub-expression (true or false); a number is itself; a text in the first position is a question
// role standing for the first value of the answer to that question (nothing when there is none);
// a text after an operator is the text itself. Operators:
//   ":=="  the role's value is a text equal, character for character, to the right operand;
//   ":!="  the negation of ":==" (so true when the role has no value);
//   ":and", ":or"  on the truth of both operands (QVKJSONTruthValue; both are always evaluated);
//   any other text  true, so a condition the app does not understand shows its question.
// A comparison whose left operand is no role (a number, a sub-expression, the JSON null) is
// unsatisfied, and so is every malformed array (empty, of even length, a one-element array that
// holds no array, anything that is not an array); evaluation never fails.
//
// The role values come from the function given; the evaluator runs on the caller's queue (the
// queue of the form response's context).
#pragma once

#include <functional>
#include <string>

#include "platform/core/Value.h"

class QVKConditionEvaluator {
public:
    using RoleValue = std::function<orvo::Value(const std::string& role)>;

    explicit QVKConditionEvaluator(RoleValue valueForRole);

    bool evaluate(const orvo::Value& expression) const;

private:
    struct Operand {
        orvo::Value value;
        bool fromRole = false;
    };

    bool evaluateArray(const orvo::Array& expression) const;
    Operand leftOperand(const orvo::Value& element) const;
    orvo::Value rightOperand(const orvo::Value& element) const;
    static bool apply(const Operand& left, const orvo::Value& op, const orvo::Value& right);
    static bool textEquals(const Operand& left, const orvo::Value& right);

    RoleValue valueForRole_;
};
