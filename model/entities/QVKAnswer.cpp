/*
 * Holds a participant's answer as a list of values and builds the single-value view on top of that
 * list, so single and multiple values share one stored form. The change hook passes a change of
 * that list on to the owning response. The question is found by its number with a fetch, not
 * through the relationship that setQuestion() writes.
 */
#include "model/entities/QVKAnswer.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKQuestion.h"
#include "model/import/QVKJSON.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"

std::optional<std::int64_t> QVKAnswer::questionID() {
    return integerValue("questionID");
}

void QVKAnswer::setQuestionID(std::optional<std::int64_t> questionID) {
    setIntegerValue("questionID", questionID);
}

std::optional<orvo::Array> QVKAnswer::values() {
    return arrayValue("values");
}

void QVKAnswer::setValues(std::optional<orvo::Array> values) {
    setArrayValue("values", std::move(values));
}

bool QVKAnswer::isOptedOut() {
    return boolValue("optedOut");
}

void QVKAnswer::setOptedOut(bool optedOut) {
    setBoolValue("optedOut", optedOut);
}

bool QVKAnswer::resolved() {
    return boolValue("resolved");
}

void QVKAnswer::setResolved(bool resolved) {
    setBoolValue("resolved", resolved);
}

std::shared_ptr<QVKFormResponse> QVKAnswer::formResponse() {
    return typedObject<QVKFormResponse>("formResponse");
}

void QVKAnswer::setFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse) {
    setObject("formResponse", formResponse);
}

void QVKAnswer::setQuestion(const std::shared_ptr<QVKQuestion>& question) {
    setObject("question", question);
}

std::shared_ptr<QVKQuestion> QVKAnswer::question() {
    const auto context = this->context();
    const std::optional<std::int64_t> answered = questionID();
    // An answer outside a context, or without a question number, has nothing to search with.
    if (context == nullptr || !answered) {
        return nullptr;
    }
    orvo::store::FetchRequest request(std::string(QVKQuestion::entityName()),
                                      orvo::store::key("remoteID") == *answered);
    // Nothing is cached: each call runs this fetch. One row is enough, since only the first is
    // used.
    request.fetchLimit = 1;
    const auto found = context->fetch(request);
    return found.ok() && !found->empty() ? std::dynamic_pointer_cast<QVKQuestion>(found->front())
                                         : nullptr;
}

orvo::Value QVKAnswer::value() {
    const std::optional<orvo::Array> all = values();
    return all && !all->empty() ? all->front() : orvo::Value();
}

void QVKAnswer::setValue(const orvo::Value& value) {
    // Null is tested first; otherwise it would be stored as a list holding one null. Writing 5
    // stores [5], and writing [3, 7] stores both, after which value() gives 3.
    if (value.isNull()) {
        setValues(std::nullopt);
    } else if (const orvo::Array* list = value.array()) {
        setValues(*list);
    } else {
        setValues(orvo::Array{value});
    }
}

void QVKAnswer::setPropertiesFromJSONObject(const orvo::Value& object) {
    setID(QVKJSONIntegerValue(object.find("id")));
    setQuestionID(QVKJSONIntegerValue(object.find("question_id")));
    const orvo::Value* listed = object.find("values");
    if (listed != nullptr && listed->isArray()) {
        // ["a", null, "b"] becomes ["a", "b"]. A list of nulls alone ends as an empty list, which
        // differs from the missing values stored when the key is absent or holds no array.
        orvo::Array kept;
        for (const orvo::Value& element : *listed->array()) {
            if (!element.isNull()) {
                kept.push_back(element);
            }
        }
        setValues(std::move(kept));
    } else {
        setValues(std::nullopt);
    }
    setOptedOut(QVKJSONTruthValue(object.find("ignore_required")));
    // Each import puts this back to false, whatever it was before.
    setResolved(false);
}

void QVKAnswer::valueDidChange(const std::string& key) {
    if (key != "values") {
        return;
    }
    // An answer not yet tied to a response has nobody to tell.
    if (const auto response = formResponse()) {
        response->answerValuesDidChange();
    }
}

std::int64_t QVKAnswer::answerTypeFromString(const orvo::Value* widget) {
    // Never destroyed: queue threads may still read it while the process exits.
    static const auto& kWidgets = *new const std::unordered_map<std::string, std::int64_t>{
        {"Text Field", 0},   {"Text Area", 1}, {"Popup", 2},
        {"Radio Button", 3}, {"Check Box", 4}, {"Required File Zone", 5},
    };
    const std::string* name = widget != nullptr ? widget->text() : nullptr;
    // 0 is a real widget type, so a failed look-up needs a number outside the table.
    if (name == nullptr) {
        return -1;
    }
    const auto found = kWidgets.find(*name);
    return found != kWidgets.end() ? found->second : -1;
}
