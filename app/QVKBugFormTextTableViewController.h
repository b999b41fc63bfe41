// QVKBugFormTextTableViewController: the text answer editor for a Text Field or Text Area
// question: one growing text row that writes the text into the response's own answer as it is
// typed, while it is within the question's limit (kTextFieldLimit, kTextAreaLimit UTF-16 units,
// the limit itself included); from the first unit over the limit the footer warns with the
// negative remainder ("FOOTER_TEXT_REMAINING"), the answer keeps the last text within the limit
// and the done button is disabled. Leaving trims the answer and reports it to the editor. The
// editor sets the answer, the question and itself as delegate before the screen is shown. The
// done button is shown only while the keyboard is up. Main queue.
#pragma once

#include <memory>
#include <string>

#include "app/QVKBugFormChildViewController.h"
#include "app/QVKBugFormTextLabel.h"
#include "app/QVKTextViewTableCell.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKQuestion.h"
#include "platform/notify/ObserverToken.h"

class QVKBugFormTextTableViewController : public QVKBugFormChildViewController,
                                          public QVKExpandingTextViewTableCellDelegate {
public:
    static constexpr std::size_t kTextFieldLimit = 255;
    static constexpr std::size_t kTextAreaLimit = 4096;

    QVKBugFormTextTableViewController();

    const std::shared_ptr<QVKQuestion>& question() const { return question_; }
    void setQuestion(std::shared_ptr<QVKQuestion> question) { question_ = std::move(question); }
    const std::shared_ptr<QVKAnswer>& answer() const { return answer_; }
    void setAnswer(std::shared_ptr<QVKAnswer> answer) { answer_ = std::move(answer); }
    const std::shared_ptr<QVKTextViewTableCell>& textViewCell() const { return textViewCell_; }
    const std::shared_ptr<orvo::BarButtonItem>& doneButton() const { return doneButton_; }
    const std::shared_ptr<QVKBugFormTextLabel>& footerLabel() const { return footerLabel_; }

    void expandingTextViewDidChange(const std::u16string& text) override;
    void updateFooterWithTextForCharCount(std::size_t count);
    void sanitize();
    void commitEdit();
    void didPressDone();

    std::size_t numberOfRowsInSection(orvo::TableView&, std::size_t) override { return 1; }
    std::shared_ptr<orvo::TableViewCell> cellForRow(orvo::TableView&, orvo::IndexPath) override;
    std::optional<std::u16string> titleForHeader(orvo::TableView&, std::size_t) override;
    std::optional<std::u16string> titleForFooter(orvo::TableView&, std::size_t) override;

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    void viewDidLoad() override;

private:
    void registerForKeyboardNotifications();
    // The limit the text is stored within: none for a question that is no text question.
    std::optional<std::size_t> storageLimit() const;

    std::shared_ptr<QVKQuestion> question_;
    std::shared_ptr<QVKAnswer> answer_;
    std::shared_ptr<QVKTextViewTableCell> textViewCell_;
    std::shared_ptr<orvo::BarButtonItem> doneButton_;
    std::shared_ptr<QVKBugFormTextLabel> footerLabel_;
    bool cellFilled_ = false;
    orvo::ObserverToken keyboardShown_;
    orvo::ObserverToken keyboardHiding_;
};
