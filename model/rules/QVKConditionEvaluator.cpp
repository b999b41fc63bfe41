/*
 * Reduces a condition array to one truth value by recursion. evaluateArray() applies the first
 * operator, puts the result in place of the first three elements and calls itself on the shorter
 * array, while nested arrays go back through evaluate(). Each operand remembers whether it came
 * from a role, because the comparisons accept nothing else on their left.
 */
#include "model/rules/QVKConditionEvaluator.h"

#include <utility>

#include "model/import/QVKJSON.h"

namespace {

// Results travel as numbers because a text in first position would be looked up as a role.
orvo::Value truthNumber(bool truth) {
    return truth ? 1 : 0;
}

bool truthOf(const orvo::Value& value) {
    return QVKJSONTruthValue(&value);
}

}  // namespace

QVKConditionEvaluator::QVKConditionEvaluator(RoleValue valueForRole)
    : valueForRole_(std::move(valueForRole)) {}

bool QVKConditionEvaluator::evaluate(const orvo::Value& expression) const {
    const orvo::Array* array = expression.array();
    return array != nullptr && evaluateArray(*array);
}

bool QVKConditionEvaluator::evaluateArray(const orvo::Array& expression) const {
    if (expression.size() == 1) {
        return evaluate(expression.front());
    }
    if (expression.size() < 3 || expression.size() % 2 == 0) {
        return false;
    }
    const bool result =
        apply(leftOperand(expression[0]), expression[1], rightOperand(expression[2]));
    if (expression.size() == 3) {
        return result;
    }
    // [1, ":and", 0, ":or", 1] becomes [0, ":or", 1], which is true. The folded number is no role,
    // so a comparison that follows it, as in ["r", ":==", "x", ":==", "y"], is false.
    orvo::Array folded{truthNumber(result)};
    folded.insert(folded.end(), expression.begin() + 3, expression.end());
    return evaluateArray(folded);
}

QVKConditionEvaluator::Operand QVKConditionEvaluator::leftOperand(
    const orvo::Value& element) const {
    if (element.isArray()) {
        return {truthNumber(evaluate(element)), false};
    }
    if (const std::string* role = element.text()) {
        return {valueForRole_(*role), true};
    }
    return {element, false};
}

orvo::Value QVKConditionEvaluator::rightOperand(const orvo::Value& element) const {
    return element.isArray() ? truthNumber(evaluate(element)) : element;
}

bool QVKConditionEvaluator::apply(const Operand& left, const orvo::Value& op,
                                  const orvo::Value& right) {
    const std::string* name = op.text();
    // An operator that is not a text is treated like an unknown one: [0, 7, 0] is true.
    if (name == nullptr) {
        return true;
    }
    if (*name == ":==") {
        return left.fromRole && textEquals(left, right);
    }
    if (*name == ":!=") {
        return left.fromRole && !textEquals(left, right);
    }
    if (*name == ":and") {
        return truthOf(left.value) && truthOf(right);
    }
    if (*name == ":or") {
        return truthOf(left.value) || truthOf(right);
    }
    return true;
}

bool QVKConditionEvaluator::textEquals(const Operand& left, const orvo::Value& right) {
    const std::string* text = left.value.text();
    // Only texts can match: a role whose value is the number 5 fails ":==" against the number 5
    // and so satisfies ":!=".
    return text != nullptr && right.text() != nullptr && *text == *right.text();
}
