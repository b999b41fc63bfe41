// QVKQuestionTableCell: a question row of the bug-form editor ("BugFormDetailCell"): the
// question's text, the answer (or its placeholder), the row's disclosure image, and an error
// arrow ("missing-question") beside a question flagged as missing its answer.
//
// The row comes from the editor's layout resource: fromLayout() builds the prototype the
// resource describes (the two labels and the disclosure image, each with its frame) and then
// runs awakeFromLayout(). The cell holds its labels and the disclosure image weakly (the content
// view holds them) and the error arrow strongly, so that it can be shown and hidden again. The
// arrow is placed by constraints: at the separator's left margin, 18 × 18 points, 8 points
// before both labels, centred vertically.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/QVKBugFormLabel.h"
#include "model/entities/QVKQuestion.h"
#include "platform/core/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

class QVKQuestionTableCell : public orvo::TableViewCell {
public:
    QVKQuestionTableCell(orvo::TableViewCellStyle style, std::string reuseIdentifier);
    explicit QVKQuestionTableCell(orvo::Rect frame);

    // The prototype that the layout resource describes: {"questionLabel": {"frame": [x, y, w,
    // h], "fontSize": n}, "answerLabel": {...}, "fauxAccessoryView": {"frame": [...], "image":
    // name}}; a part left out is not made.
    static std::shared_ptr<QVKQuestionTableCell> fromLayout(std::string reuseIdentifier,
                                                            const orvo::Dictionary& prototype);
    // The step after loading from the layout resource.
    void awakeFromLayout();

    std::shared_ptr<QVKBugFormLabel> questionLabel() const { return questionLabel_.lock(); }
    void setQuestionLabel(const std::shared_ptr<QVKBugFormLabel>& label) { questionLabel_ = label; }
    std::shared_ptr<QVKBugFormLabel> answerLabel() const { return answerLabel_.lock(); }
    void setAnswerLabel(const std::shared_ptr<QVKBugFormLabel>& label) { answerLabel_ = label; }
    std::shared_ptr<orvo::ImageView> fauxAccessoryView() const { return fauxAccessory_.lock(); }
    void setFauxAccessoryView(const std::shared_ptr<orvo::ImageView>& view) {
        fauxAccessory_ = view;
    }
    const std::shared_ptr<orvo::ImageView>& errorArrow() const { return errorArrow_; }
    const std::shared_ptr<QVKQuestion>& question() const { return question_; }
    void setQuestion(std::shared_ptr<QVKQuestion> question) { question_ = std::move(question); }

    bool showError() const { return showError_; }
    void setShowError(bool showError);
    void updateErrorArrow();
    void showErrorArrow();
    void hideErrorArrow();

    std::string className() const override { return "QVKQuestionTableCell"; }

private:
    void commonInit();

    std::weak_ptr<QVKBugFormLabel> questionLabel_;
    std::weak_ptr<QVKBugFormLabel> answerLabel_;
    std::weak_ptr<orvo::ImageView> fauxAccessory_;
    std::shared_ptr<orvo::ImageView> errorArrow_;
    std::vector<std::shared_ptr<orvo::LayoutConstraint>> arrowConstraints_;
    std::shared_ptr<QVKQuestion> question_;
    bool showError_ = false;
};
