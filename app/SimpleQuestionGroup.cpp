/*
 * Holds a group's question/answer pairs in the order given and looks them up by row, for a list to
 * show. A row past the end gives null instead of failing, and a pair may itself hold null, so
 * callers check for null either way.
 */
#include "app/SimpleQuestionGroup.h"

// The response is not set here: formResponse() is null until setFormResponse() is called.
std::shared_ptr<SimpleQuestionGroup> SimpleQuestionGroup::initWithQuestionGroup(
    std::shared_ptr<QVKQuestionGroup> questionGroup,
    std::vector<QVKQuestionAnswerPair> questionAnswerPairs) {
    auto group = std::make_shared<SimpleQuestionGroup>();
    group->questionGroup_ = std::move(questionGroup);
    group->pairs_ = std::move(questionAnswerPairs);
    return group;
}

std::shared_ptr<QVKQuestion> SimpleQuestionGroup::questionInRow(std::size_t row) const {
    return row < pairs_.size() ? pairs_[row].q : nullptr;
}

std::shared_ptr<QVKAnswer> SimpleQuestionGroup::answerInRow(std::size_t row) const {
    return row < pairs_.size() ? pairs_[row].a : nullptr;
}

// Null questions are kept, so an index in the result equals the row.
std::vector<std::shared_ptr<QVKQuestion>> SimpleQuestionGroup::allQuestions() const {
    std::vector<std::shared_ptr<QVKQuestion>> questions;
    for (const auto& pair : pairs_) {
        questions.push_back(pair.q);
    }
    return questions;
}

std::string SimpleQuestionGroup::description() const {
    std::string text = std::string(25, '-') + "\r(SimpleQuestionGroup)\r";
    text += questionGroup_ ? questionGroup_->description() : "(no group)";
    for (const auto& pair : pairs_) {
        text += "\r";
        text += pair.q ? pair.q->description() : "(no question)";
        text += " : ";
        // A missing answer and an answer without values both print "(no values)".
        const auto values = pair.a ? pair.a->values() : std::nullopt;
        text += values ? orvo::Value(*values).description() : "(no values)";
    }
    return text;
}
