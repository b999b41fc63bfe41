// QVKResponseSummary: what the response summary lists of a form response: one group per
// question group of its bug form, in the form's order, each with the questions that are listed
// with their answers: every question but the opt-out one that has an answer, applies under the
// response's answers, and is not resolved with an empty value. A group without such questions
// is still there (its title shows alone). Without a response there are no groups.
//
// Threads: the main queue, like the store objects it reads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/SimpleQuestionGroup.h"
#include "model/entities/QVKFormResponse.h"

class QVKResponseSummary {
public:
    const std::shared_ptr<QVKFormResponse>& formResponse() const { return formResponse_; }
    const std::vector<std::shared_ptr<SimpleQuestionGroup>>& simpleGroups() const {
        return simpleGroups_;
    }

    void updateWithFormResponse(const std::shared_ptr<QVKFormResponse>& response);
    std::size_t sectionCount() const { return simpleGroups_.size(); }
    std::shared_ptr<SimpleQuestionGroup> simpleGroupInSection(std::size_t section) const;

    // The class, the response and each group's description, one per line (CR).
    std::string description() const;

private:
    static bool listsAnswer(const std::shared_ptr<QVKQuestion>& question,
                            const std::shared_ptr<QVKAnswer>& answer, QVKFormResponse& response);

    std::shared_ptr<QVKFormResponse> formResponse_;
    std::vector<std::shared_ptr<SimpleQuestionGroup>> simpleGroups_;
};
