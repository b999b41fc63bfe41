/*
 * Turns a form response into sections of question and answer pairs for display. Each update
 * rebuilds the whole list, and the other methods read that result, so later changes to the
 * response appear only after another update.
 */
#include "app/QVKResponseSummary.h"

#include "model/entities/QVKBugForm.h"

void QVKResponseSummary::updateWithFormResponse(const std::shared_ptr<QVKFormResponse>& response) {
    formResponse_ = response;
    // Cleared before the form is looked up, so a response without one leaves no groups of its
    // predecessor.
    simpleGroups_.clear();
    const auto form = response ? response->bugForm() : nullptr;
    if (!form) {
        return;
    }
    for (const auto& group : form->questionGroups()) {
        std::vector<QVKQuestionAnswerPair> pairs;
        for (const auto& question : group->questions()) {
            if (question->role() == ":why_opt_out") {
                continue;
            }
            auto answer = response->answerForQuestionID(question->remoteID());
            if (answer && listsAnswer(question, answer, *response)) {
                pairs.push_back({question, answer});
            }
        }
        auto simple = SimpleQuestionGroup::initWithQuestionGroup(group, std::move(pairs));
        // The group view takes its file requirements from this response.
        simple->setFormResponse(response);
        simpleGroups_.push_back(std::move(simple));
    }
}

bool QVKResponseSummary::listsAnswer(const std::shared_ptr<QVKQuestion>& question,
                                     const std::shared_ptr<QVKAnswer>& answer,
                                     QVKFormResponse& response) {
    // The emptiness test is for resolved answers alone: an unresolved empty one can still be
    // listed, as unanswered. Values that are not text, such as the number 0, do not count as
    // empty.
    if (answer->resolved()) {
        const orvo::Value value = answer->value();
        const std::string* text = value.text();
        if (value.isNull() || (text && text->empty())) {
            return false;
        }
    }
    return response.isAnswerExpectedForQuestion(question);
}

// A section past the end gives null.
std::shared_ptr<SimpleQuestionGroup> QVKResponseSummary::simpleGroupInSection(
    std::size_t section) const {
    return section < simpleGroups_.size() ? simpleGroups_[section] : nullptr;
}

std::string QVKResponseSummary::description() const {
    std::string text = "(QVKResponseSummary)\r";
    text += formResponse_ ? "FormResponse " + std::to_string(formResponse_->remoteID())
                          : "(no response)";
    for (const auto& group : simpleGroups_) {
        text += "\r" + group->description();
    }
    return text;
}
