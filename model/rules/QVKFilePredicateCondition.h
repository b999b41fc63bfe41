// QVKFilePredicateCondition: one condition of a file predicate (entity "FilePredicateCondition"):
// the answer to the question with the role `questiontat` must be `questionvalue`, read from the
// portal's "question_tat" and "question_value". Used on its context's queue only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Value.h"

class QVKFilePredicateCondition : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "FilePredicateCondition"; }

    std::optional<std::string> questiontat();
    void setQuestiontat(std::optional<std::string> questiontat);
    std::optional<std::string> questionvalue();
    void setQuestionvalue(std::optional<std::string> questionvalue);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;

    // "<questiontat> = <questionvalue>".
    std::string description();
};
