/*
 * Stores a condition's two texts under keys spelled exactly like the methods. Comparing them with
 * an answer is left to the callers.
 */
#include "model/QVKFilePredicateCondition.h"

#include <utility>

std::optional<std::string> QVKFilePredicateCondition::questiontat() {
    return textValue("questiontat");
}

void QVKFilePredicateCondition::setQuestiontat(std::optional<std::string> questiontat) {
    setTextValue("questiontat", std::move(questiontat));
}

std::optional<std::string> QVKFilePredicateCondition::questionvalue() {
    return textValue("questionvalue");
}

void QVKFilePredicateCondition::setQuestionvalue(std::optional<std::string> questionvalue) {
    setTextValue("questionvalue", std::move(questionvalue));
}
