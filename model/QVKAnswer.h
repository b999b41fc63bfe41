// QVKAnswer: the participant's answer to one question of a form response (entity "Answer"):
// its values in order, whether the participant opted out, and the question answered by its
// identifier (`questionID`). The relationship `question`, written by the form-response import,
// is what the response's role-filtered answer lists select through; it is written here and read
// through those lists. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "model/QVKManagedFeedbackObject.h"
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
};
