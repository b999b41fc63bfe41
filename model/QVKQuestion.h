// QVKQuestion: one question of a question group (entity "Question"): its text, role (a text
// beginning with ":"), answer widget, flags, condition and choices. `answerType` reads the stored
// widget number as unsigned, so the unknown widget -1 reads as the largest value. `conditions`
// holds the parsed condition expression (null when none); `choices` the archived choices, each a
// dictionary with "title" and "value". Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Value.h"

class QVKQuestionGroup;

class QVKQuestion : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Question"; }

    std::optional<std::string> text();
    void setText(std::optional<std::string> text);
    std::optional<std::string> role();
    void setRole(std::optional<std::string> role);
    std::optional<std::string> placeholder();
    void setPlaceholder(std::optional<std::string> placeholder);
    std::optional<std::int64_t> sortOrder();
    void setSortOrder(std::optional<std::int64_t> sortOrder);
    std::optional<std::string> resolver();
    void setResolver(std::optional<std::string> resolver);
    std::uint64_t answerType();
    void setAnswerType(std::uint64_t answerType);
    bool isRequired();
    void setRequired(bool required);
    bool visible();
    void setVisible(bool visible);
    bool isConditional();
    void setConditional(bool conditional);
    orvo::Value conditions();
    void setConditions(orvo::Value conditions);
    std::optional<std::int64_t> conditionQuestionID();
    void setConditionQuestionID(std::optional<std::int64_t> conditionQuestionID);
    // The answer value the simple condition expects; null when none.
    orvo::Value conditionValue();
    void setConditionValue(orvo::Value conditionValue);
    std::optional<orvo::Array> choices();
    void setChoices(std::optional<orvo::Array> choices);
    std::optional<std::string> targetUserAgent();
    void setTargetUserAgent(std::optional<std::string> targetUserAgent);
    std::optional<std::string> userAgentPopulate();
    void setUserAgentPopulate(std::optional<std::string> userAgentPopulate);
    std::shared_ptr<QVKQuestionGroup> questionGroup();
    void setQuestionGroup(const std::shared_ptr<QVKQuestionGroup>& questionGroup);
};
