// SimpleQuestionGroup: what the response summary shows of one question group: the group, the
// response, and the question/answer pairs to list, in the order the summary found them (each
// pair a question "q" and its answer "a").
//
// Threads: the main queue, like the store objects it holds.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"

struct QVKQuestionAnswerPair {
    std::shared_ptr<QVKQuestion> q;
    std::shared_ptr<QVKAnswer> a;
};

class SimpleQuestionGroup {
public:
    static std::shared_ptr<SimpleQuestionGroup> initWithQuestionGroup(
        std::shared_ptr<QVKQuestionGroup> questionGroup,
        std::vector<QVKQuestionAnswerPair> questionAnswerPairs);

    const std::shared_ptr<QVKQuestionGroup>& questionGroup() const { return questionGroup_; }
    const std::shared_ptr<QVKFormResponse>& formResponse() const { return formResponse_; }
    void setFormResponse(std::shared_ptr<QVKFormResponse> response) {
        formResponse_ = std::move(response);
    }
    const std::vector<QVKQuestionAnswerPair>& quesionAnswerPairs() const { return pairs_; }

    std::shared_ptr<QVKQuestion> questionInRow(std::size_t row) const;
    std::shared_ptr<QVKAnswer> answerInRow(std::size_t row) const;
    std::size_t questionCount() const { return pairs_.size(); }
    std::vector<std::shared_ptr<QVKQuestion>> allQuestions() const;

    // 25 hyphens, then "(SimpleQuestionGroup)", the group and the pairs, one per line (CR).
    std::string description() const;

private:
    std::shared_ptr<QVKQuestionGroup> questionGroup_;
    std::shared_ptr<QVKFormResponse> formResponse_;
    std::vector<QVKQuestionAnswerPair> pairs_;
};
