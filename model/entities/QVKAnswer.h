// QVKAnswer: the participant's answer to one question of a form response (entity "Answer"):
// its values in order, whether the participant opted out, and the question answered by its
// identifier (`questionID`). The relationship `question`, written by the form-response import,
// is what the response's role-filtered answer lists select through; it is written here and read
// through those lists, while question() looks the question up by `questionID`.
//
// `value` is the first of the values (null when there are none); observers of "value" hear of
// every write of `values`. setPropertiesFromJSONObject() reads the portal's answer object: "id",
// "question_id", "values" (an array; JSON nulls in it are dropped) and "ignore_required".
// Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Value.h"

class QVKFormResponse;
class QVKQuestion;

class QVKAnswer : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Answer"; }

    std::optional<std::int64_t> questionID();
    void setQuestionID(std::optional<std::int64_t> questionID);
    std::optional<orvo::Array> values();
    void setValues(std::optional<orvo::Array> values);
    bool isOptedOut();
    void setOptedOut(bool optedOut);
    bool resolved();
    void setResolved(bool resolved);
    std::shared_ptr<QVKFormResponse> formResponse();
    void setFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse);

    void setQuestion(const std::shared_ptr<QVKQuestion>& question);
    // The Question whose remoteID equals questionID, fetched in the answer's context; null when
    // none or the fetch fails.
    std::shared_ptr<QVKQuestion> question();

    // The keyed reads and writes stay visible beside the answer's own value().
    using QVKStoredObject::setValue;
    using QVKStoredObject::value;

    // The first value; null when there is none.
    orvo::Value value();
    // An array is stored as the values, any other value as the only one, null as no values.
    void setValue(const orvo::Value& value);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;

    // The answer widget named by the portal's "answer_widget" text: 0 "Text Field", 1 "Text
    // Area", 2 "Popup", 3 "Radio Button", 4 "Check Box", 5 "Required File Zone" (exact names);
    // -1 for any other text, another kind, or nothing.
    static std::int64_t answerTypeFromString(const orvo::Value* widget);

protected:
    // A change of the values is a change of the response's values derived from its answers.
    void valueDidChange(const std::string& key) override;
};
