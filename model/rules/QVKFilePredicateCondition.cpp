/*
 * Keeps a role and an expected value as two optional texts of a store object, which
 * QVKFilePredicate::satisfiedBy() reads.
 */
#include "model/rules/QVKFilePredicateCondition.h"

#include <utility>

#include "model/import/QVKJSONReading.h"
#include "platform/core/StringFormat.h"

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

// Both values are set on every import, replacing earlier ones. Without a role the whole predicate
// fails, whereas without a value only this condition does, and another on the same role can still
// hold.
void QVKFilePredicateCondition::setPropertiesFromJSONObject(const orvo::Value& object) {
    setQuestiontat(QVKJSONText(object.find("question_tat")));
    setQuestionvalue(QVKJSONText(object.find("question_value")));
}

std::string QVKFilePredicateCondition::description() {
    return orvo::formatString("%@ = %@", questiontat().value_or("(null)"),
                              questionvalue().value_or("(null)"));
}
