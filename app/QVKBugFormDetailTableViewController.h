// QVKBugFormDetailTableViewController: the choice picker of a Popup, Radio Button or Check Box
// question: the question's choices but its prompt, a checkmark on the chosen ones, and the
// participant's choice written into the response's own answer: one value for Popup and Radio
// Button, after which the editor's stack returns to the editor, any number of values in the
// order chosen for Check Box, where the screen stays. Every change is reported to the editor at
// once. The editor sets the answer, the question and itself as delegate, in that order. Main
// queue.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/QVKBugFormChildViewController.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionChoice.h"

class QVKBugFormDetailTableViewController : public QVKBugFormChildViewController {
public:
    QVKBugFormDetailTableViewController()
        : QVKBugFormChildViewController(orvo::TableViewStyle::grouped) {}

    const std::shared_ptr<QVKQuestion>& question() const { return question_; }
    void setQuestion(std::shared_ptr<QVKQuestion> question);
    const std::shared_ptr<QVKAnswer>& answer() const { return answer_; }
    void setAnswer(std::shared_ptr<QVKAnswer> answer) { answer_ = std::move(answer); }
    const std::vector<QVKQuestionChoice>& visibleChoices() const { return visibleChoices_; }

    void updateChoices();
    // The row of the first choice whose value is the answer's, ignoring case; none without one.
    std::optional<orvo::IndexPath> getPathToScrollTo() const;

    std::size_t numberOfRowsInSection(orvo::TableView&, std::size_t) override {
        return visibleChoices_.size();
    }
    std::shared_ptr<orvo::TableViewCell> cellForRow(orvo::TableView& table,
                                                    orvo::IndexPath indexPath) override;
    std::optional<std::u16string> titleForHeader(orvo::TableView&, std::size_t) override;
    std::optional<std::u16string> titleForFooter(orvo::TableView&, std::size_t) override;
    void didSelectRow(orvo::TableView& table, orvo::IndexPath indexPath) override;

    void viewDidAppear(bool animated) override;

private:
    void toggleValue(orvo::TableView& table, const orvo::Value& value);
    void chooseValue(orvo::TableView& table, orvo::IndexPath indexPath, const orvo::Value& value);
    void reportChange();

    std::shared_ptr<QVKQuestion> question_;
    std::shared_ptr<QVKAnswer> answer_;
    std::vector<QVKQuestionChoice> visibleChoices_;
};
