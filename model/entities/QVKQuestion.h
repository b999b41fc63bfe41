// QVKQuestion: one question of a question group (entity "Question"): its text, role (a text
// beginning with ":"), answer widget, flags, condition and choices. `answerType` reads the stored
// widget number as unsigned, so the unknown widget -1 reads as the largest value. `conditions`
// holds the parsed condition expression (null when none); `choices` the choices in order, stored
// archived (QVKQuestionChoice::encodeWithCoder), nothing for a question without choice set.
//
// setPropertiesFromJSONObject() reads the portal's question object: "text", "answer_widget",
// "is_required", "is_visible_in_form", "tat" (the role), "user_agent_populate",
// "target_user_agent", "placeholder", "choice_set" ("server_side_resolver", "choice_options"),
// "sort_order", and the condition: "conditions" (a JSON text holding the expression) or the
// simple condition "conditional_question_id" with "conditional_question_value". Every import
// first makes the question unconditional without expression; the simple condition's two values
// are only replaced when "conditional_question_id" is given. A "conditions" text that does not
// parse leaves the question unconditional. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKQuestionChoice.h"
#include "model/rules/QVKQuestionValueToDisplayNameTransformer.h"
#include "platform/core/Value.h"

class QVKQuestionGroup;

class QVKQuestion : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Question"; }
    // The import writes the question's fields from the JSON and reads none of the stored ones.
    static constexpr bool kImportOnlyWrites = true;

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
    std::optional<std::vector<QVKQuestionChoice>> choices();
    void setChoices(const std::optional<std::vector<QVKQuestionChoice>>& choices);
    std::optional<std::string> targetUserAgent();
    void setTargetUserAgent(std::optional<std::string> targetUserAgent);
    std::optional<std::string> userAgentPopulate();
    void setUserAgentPopulate(std::optional<std::string> userAgentPopulate);
    std::shared_ptr<QVKQuestionGroup> questionGroup();
    void setQuestionGroup(const std::shared_ptr<QVKQuestionGroup>& questionGroup);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;

    // True when the role ends with "_req".
    bool appearsRequiredIfOptional();
    // True for the roles ":type" and ":area", whose answers decide the required files.
    bool affectsRequirements();
    // The first choice, in order, whose value equals `value` (QVKJSONValuesEqual); none when none.
    std::optional<QVKQuestionChoice> choiceForValue(const orvo::Value& value);
    // That choice's title (the JSON null when it has none), else `value` unchanged.
    orvo::Value titleForValue(const orvo::Value& value);
    // A transformer from the choices' values to their titles: choices entered in order, a later
    // value replacing an earlier one, a choice without title removing the entry of its value.
    QVKQuestionValueToDisplayNameTransformer answerToDisplayNameValueTransformer();

    // "<object> text=<text>; answerType=<type>; <n> choices".
    std::string description();
};
