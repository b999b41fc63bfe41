/*
 * Turns a question's JSON object into stored fields and answers look-ups on its choices. The
 * import goes through a table of known keys, gathers the plain fields into a struct, writes them,
 * and then settles the condition fields, which depend on more than one key. Choices are stored as
 * an array of encoded elements and decoded again on each read, so the title look-ups work on fresh
 * copies. For choices, nothing and an empty list are kept apart from import to storage and back.
 */
#include "model/entities/QVKQuestion.h"

#include <utility>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKObjectDescription.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONFields.h"
#include "model/import/QVKJSONReading.h"
#include "platform/core/Json.h"
#include "platform/core/StringFormat.h"

namespace {

// The fields of a question's JSON object, read before any of them is written.
struct QuestionFields {
    std::optional<std::string> text;
    std::int64_t answerType = -1;
    bool required = false;
    bool visible = true;
    std::optional<std::string> role;
    std::optional<std::string> userAgentPopulate;
    std::optional<std::string> targetUserAgent;
    std::optional<std::string> placeholder;
    // The resolver and the choices are filled only from a "choice_set" that is present and not
    // null. Otherwise they stay nothing, and the import then clears the stored ones.
    std::optional<std::string> resolver;
    std::optional<std::vector<QVKQuestionChoice>> choices;
};

std::optional<std::string> placeholderOf(const orvo::Value* value) {
    const std::string* text = value != nullptr ? value->text() : nullptr;
    // A value that is absent, not text, or the empty text becomes nothing, so an empty placeholder
    // is never stored by the import.
    return text != nullptr && !text->empty() ? std::optional(*text) : std::nullopt;
}

// A text element is its own title and value; a pair [title, value] gives both, a null title
// the empty text and a null value none. Other elements give no choice.
std::optional<QVKQuestionChoice> choiceOf(const orvo::Value& option) {
    if (const std::string* text = option.text()) {
        // The text "Yes" gives a choice with title "Yes" and value "Yes".
        return QVKQuestionChoice(*text, *text);
    }
    const orvo::Array* pair = option.array();
    if (pair == nullptr || pair->size() < 2) {
        return std::nullopt;
    }
    // ["Crash", 3] gives title "Crash" and value 3, the value keeping its JSON type. Elements
    // after the second are ignored.
    return QVKQuestionChoice(QVKJSONText(&(*pair)[0]).value_or(""), (*pair)[1]);
}

std::vector<QVKQuestionChoice> choicesOf(const orvo::Value& choiceSet) {
    std::vector<QVKQuestionChoice> choices;
    const orvo::Value* options = choiceSet.find("choice_options");
    // A choice set without a list of options gives an empty list, not nothing, so the question
    // still counts as having choices that happen to be none.
    if (options == nullptr || !options->isArray()) {
        return choices;
    }
    for (const orvo::Value& option : *options->array()) {
        // An unusable option is dropped and the rest keep their order; one bad element does not
        // cost the question its other choices.
        if (auto choice = choiceOf(option)) {
            choices.push_back(std::move(*choice));
        }
    }
    return choices;
}

// The keys of a question's JSON object that the import reads, in byte order.
enum QuestionKey {
    // Each enumerator is the index of its key in kQuestionKeys: kAnswerWidget is 0, kPlaceholder 7
    // and kUserAgentPopulate 12. A new key must go at the same sorted place in both lists, or
    // later fields are read from the wrong keys.
    kAnswerWidget,
    kChoiceSet,
    kConditionalQuestionID,
    kConditionalQuestionValue,
    kConditions,
    kIsRequired,
    kIsVisibleInForm,
    kPlaceholder,
    kSortOrder,
    kTargetUserAgent,
    kTat,
    kText,
    kUserAgentPopulate
};
// The count 13 appears here and in QuestionJSON and has to change along with the keys.
constexpr QVKJSONKeys<13> kQuestionKeys({"answer_widget", "choice_set", "conditional_question_id",
                                         "conditional_question_value", "conditions", "is_required",
                                         "is_visible_in_form", "placeholder", "sort_order",
                                         "target_user_agent", "tat", "text",
                                         "user_agent_populate"});
using QuestionJSON = QVKJSONFields<13>;

QuestionFields readFields(const QuestionJSON& json) {
    QuestionFields fields;
    // Kept in a named local because the next line takes its address.
    const orvo::Value text = QVKJSONStringOrEmpty(json[kText]);
    fields.text = QVKJSONText(&text);
    fields.answerType = QVKAnswer::answerTypeFromString(json[kAnswerWidget]);
    fields.required = QVKJSONTruthValue(json[kIsRequired]);
    fields.visible = QVKJSONBoolDefaultYes(json[kIsVisibleInForm]);
    // The role is the portal's "tat" text; appearsRequiredIfOptional() and affectsRequirements()
    // later test it.
    fields.role = QVKJSONText(json[kTat]);
    fields.userAgentPopulate = QVKJSONText(json[kUserAgentPopulate]);
    fields.targetUserAgent = QVKJSONText(json[kTargetUserAgent]);
    fields.placeholder = placeholderOf(json[kPlaceholder]);
    if (const orvo::Value* choiceSet = QVKJSONValueOrNil(json[kChoiceSet])) {
        fields.resolver = QVKJSONText(choiceSet->find("server_side_resolver"));
        fields.choices = choicesOf(*choiceSet);
    }
    return fields;
}

// The expression that a "conditions" text holds; null when the text does not parse.
orvo::Value parsedConditions(const orvo::Value& conditions) {
    const std::string* text = conditions.text();
    // Only text is parsed. A condition given directly as a JSON list or dictionary yields null,
    // the same as a text that does not parse, and so sets no condition.
    if (text == nullptr) {
        return {};
    }
    return orvo::Json::parse(*text).valueOr(orvo::Value());
}

}  // namespace

std::optional<std::string> QVKQuestion::text() {
    return textValue("text");
}

void QVKQuestion::setText(std::optional<std::string> text) {
    setTextValue("text", std::move(text));
}

std::optional<std::string> QVKQuestion::role() {
    return textValue("role");
}

void QVKQuestion::setRole(std::optional<std::string> role) {
    setTextValue("role", std::move(role));
}

std::optional<std::string> QVKQuestion::placeholder() {
    return textValue("placeholder");
}

void QVKQuestion::setPlaceholder(std::optional<std::string> placeholder) {
    setTextValue("placeholder", std::move(placeholder));
}

std::optional<std::int64_t> QVKQuestion::sortOrder() {
    return integerValue("sortOrder");
}

void QVKQuestion::setSortOrder(std::optional<std::int64_t> sortOrder) {
    setIntegerValue("sortOrder", sortOrder);
}

std::optional<std::string> QVKQuestion::resolver() {
    return textValue("resolver");
}

void QVKQuestion::setResolver(std::optional<std::string> resolver) {
    setTextValue("resolver", std::move(resolver));
}

std::uint64_t QVKQuestion::answerType() {
    // Without a stored type this reads 0. A stored -1 comes back as the largest unsigned value,
    // 18446744073709551615, so compare it in unsigned form.
    return static_cast<std::uint64_t>(integerValue("answerType").value_or(0));
}

void QVKQuestion::setAnswerType(std::uint64_t answerType) {
    // The cast keeps the bits, so an unsigned value made from -1 is stored as -1 again.
    setIntegerValue("answerType", static_cast<std::int64_t>(answerType));
}

bool QVKQuestion::isRequired() {
    return boolValue("required");
}

void QVKQuestion::setRequired(bool required) {
    setBoolValue("required", required);
}

bool QVKQuestion::visible() {
    return boolValue("visible");
}

void QVKQuestion::setVisible(bool visible) {
    setBoolValue("visible", visible);
}

bool QVKQuestion::isConditional() {
    return boolValue("conditional");
}

void QVKQuestion::setConditional(bool conditional) {
    setBoolValue("conditional", conditional);
}

orvo::Value QVKQuestion::conditions() {
    return value("conditions");
}

void QVKQuestion::setConditions(orvo::Value conditions) {
    setValue("conditions", std::move(conditions));
}

std::optional<std::int64_t> QVKQuestion::conditionQuestionID() {
    return integerValue("conditionQuestionID");
}

void QVKQuestion::setConditionQuestionID(std::optional<std::int64_t> conditionQuestionID) {
    setIntegerValue("conditionQuestionID", conditionQuestionID);
}

orvo::Value QVKQuestion::conditionValue() {
    return value("conditionValue");
}

void QVKQuestion::setConditionValue(orvo::Value conditionValue) {
    setValue("conditionValue", std::move(conditionValue));
}

std::optional<std::vector<QVKQuestionChoice>> QVKQuestion::choices() {
    const std::optional<orvo::Array> archived = arrayValue("choices");
    // Nothing stored gives nothing, while a stored empty array gives an empty list.
    if (!archived) {
        return std::nullopt;
    }
    std::vector<QVKQuestionChoice> decoded;
    decoded.reserve(archived->size());
    for (const orvo::Value& element : *archived) {
        // Elements that cannot be decoded are left out, so the result can be shorter than the
        // stored array.
        if (auto choice = QVKQuestionChoice::initWithCoder(element)) {
            decoded.push_back(std::move(*choice));
        }
    }
    return decoded;
}

void QVKQuestion::setChoices(const std::optional<std::vector<QVKQuestionChoice>>& choices) {
    // Nothing removes the stored value; an empty list goes on below and is stored as an empty
    // array.
    if (!choices) {
        setArrayValue("choices", std::nullopt);
        return;
    }
    orvo::Array archived;
    archived.reserve(choices->size());
    for (const QVKQuestionChoice& choice : *choices) {
        archived.push_back(choice.encodeWithCoder());
    }
    setArrayValue("choices", std::move(archived));
}

std::optional<std::string> QVKQuestion::targetUserAgent() {
    return textValue("targetUserAgent");
}

void QVKQuestion::setTargetUserAgent(std::optional<std::string> targetUserAgent) {
    setTextValue("targetUserAgent", std::move(targetUserAgent));
}

std::optional<std::string> QVKQuestion::userAgentPopulate() {
    return textValue("userAgentPopulate");
}

void QVKQuestion::setUserAgentPopulate(std::optional<std::string> userAgentPopulate) {
    setTextValue("userAgentPopulate", std::move(userAgentPopulate));
}

std::shared_ptr<QVKQuestionGroup> QVKQuestion::questionGroup() {
    return typedObject<QVKQuestionGroup>("questionGroup");
}

void QVKQuestion::setQuestionGroup(const std::shared_ptr<QVKQuestionGroup>& questionGroup) {
    setObject("questionGroup", questionGroup);
}

void QVKQuestion::setPropertiesFromJSONObject(const orvo::Value& object) {
    const QuestionJSON json(object, kQuestionKeys);
    // The plain fields are all read before the first setter runs. The setters then write without
    // looking at stored values, which a class must keep to if it declares kImportOnlyWrites.
    QuestionFields fields = readFields(json);
    setText(std::move(fields.text));
    setRole(std::move(fields.role));
    setPlaceholder(std::move(fields.placeholder));
    setResolver(std::move(fields.resolver));
    setAnswerType(static_cast<std::uint64_t>(fields.answerType));
    setRequired(fields.required);
    setChoices(fields.choices);
    // Reset first, as the blocks below only ever turn the condition on. Without this, a question
    // whose condition the portal has removed would stay conditional after the next import.
    setConditional(false);
    setConditions({});
    setTargetUserAgent(std::move(fields.targetUserAgent));
    setUserAgentPopulate(std::move(fields.userAgentPopulate));
    setVisible(fields.visible);
    setSortOrder(QVKJSONIntegerOrNil(json[kSortOrder]));

    if (const orvo::Value* conditions = QVKJSONValueOrNil(json[kConditions])) {
        orvo::Value expression = parsedConditions(*conditions);
        // An expression that is null leaves the question unconditional, so a broken condition text
        // does not mark it as depending on anything.
        if (!expression.isNull()) {
            setConditions(std::move(expression));
            setConditional(true);
        }
    }
    // Independent of "conditions": either key alone makes the question conditional, and when both
    // are given both are stored.
    if (const orvo::Value* conditionID = QVKJSONValueOrNil(json[kConditionalQuestionID])) {
        setConditional(true);
        setConditionQuestionID(QVKJSONIntegerValue(conditionID));
        const orvo::Value* expected = QVKJSONValueOrNil(json[kConditionalQuestionValue]);
        // With no expected value given, null is stored, replacing the value of an earlier import.
        setConditionValue(expected != nullptr ? *expected : orvo::Value());
    }
}

bool QVKQuestion::appearsRequiredIfOptional() {
    const std::optional<std::string> tag = role();
    // A suffix test: ":build_req" passes, ":build" does not, and a question without a role gives
    // false.
    return tag && tag->ends_with("_req");
}

bool QVKQuestion::affectsRequirements() {
    const std::optional<std::string> tag = role();
    // Compared whole, so ":type_req" does not count here although it passes the suffix test above.
    return tag == ":type" || tag == ":area";
}

std::optional<QVKQuestionChoice> QVKQuestion::choiceForValue(const orvo::Value& value) {
    // The loop runs over a list decoded for this call alone, so moving a choice out does not touch
    // the stored ones. The first choice with an equal value wins.
    for (QVKQuestionChoice& choice : choices().value_or(std::vector<QVKQuestionChoice>())) {
        if (QVKJSONValuesEqual(choice.value(), value)) {
            return std::move(choice);
        }
    }
    return std::nullopt;
}

orvo::Value QVKQuestion::titleForValue(const orvo::Value& value) {
    const std::optional<QVKQuestionChoice> choice = choiceForValue(value);
    // An unknown value is its own title: with the single choice "Crash" for 3, the value 3 gives
    // "Crash" and 7 gives 7. A choice that matches but has no title gives null instead.
    if (!choice) {
        return value;
    }
    return choice->title() ? orvo::Value(*choice->title()) : orvo::Value();
}

QVKQuestionValueToDisplayNameTransformer QVKQuestion::answerToDisplayNameValueTransformer() {
    QVKQuestionValueToDisplayNameTransformer::Dictionary titles;
    for (const QVKQuestionChoice& choice : choices().value_or(std::vector<QVKQuestionChoice>())) {
        // The last choice for a value wins here, where choiceForValue() takes the first: with A
        // and then B for the value 1, this maps 1 to B. Equality is decided by QVKJSONValuesEqual,
        // hence a scan of the list built so far.
        std::erase_if(titles, [&](const auto& entry) {
            return QVKJSONValuesEqual(entry.value, choice.value());
        });
        // A choice without a title adds nothing, yet has already removed any earlier entry for its
        // value.
        if (choice.title()) {
            titles.push_back({choice.value(), *choice.title()});
        }
    }
    return QVKQuestionValueToDisplayNameTransformer(std::move(titles));
}

std::string QVKQuestion::description() {
    const std::optional<std::string> questionText = text();
    // The count is 0 both for no stored choices and for an empty list.
    return orvo::formatString("%@ text=%@; answerType=%lu; %lu choices",
                              QVKObjectDescription(*this), questionText.value_or("(null)"),
                              answerType(),
                              choices().value_or(std::vector<QVKQuestionChoice>()).size());
}
