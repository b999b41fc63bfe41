// QVKTextViewTableCell: the one row of the text answer editor: a growing text view
// (QVKExpandingTextView) that is never laid out lower than `minimumHeight`, which reports every
// text change to its delegate and keeps the caret in sight in the table that shows the cell. Its
// separator is inset so far that none is seen. Made through make(), which makes the cell the text
// view's delegate. Main queue.
#pragma once

#include <memory>
#include <string>

#include "app/QVKExpandingTextView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

class QVKExpandingTextViewTableCellDelegate {
public:
    virtual ~QVKExpandingTextViewTableCellDelegate() = default;
    virtual void expandingTextViewDidChange(const std::u16string& text) = 0;
};

class QVKTextViewTableCell : public orvo::TableViewCell, public QVKExpandingTextViewDelegate {
public:
    static constexpr double kHiddenSeparatorInset = 10000;  // points on the left

    static std::shared_ptr<QVKTextViewTableCell> make(orvo::TableViewCellStyle style,
                                                      std::string reuseIdentifier);
    QVKTextViewTableCell(orvo::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<QVKExpandingTextView>& expandingTextView() const { return textView_; }
    std::shared_ptr<QVKExpandingTextViewTableCellDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(const std::shared_ptr<QVKExpandingTextViewTableCellDelegate>& delegate) {
        delegate_ = delegate;
    }
    double minimumHeight() const { return minimumHeight_; }
    void setMinimumHeight(double height);
    double desiredHeight() const;

    void setText(const std::u16string& text) { textView_->setText(text); }
    void setPlaceholderText(const std::u16string& text) { textView_->setPlaceholderText(text); }
    void setPlaceholderAttributedText(const std::u16string& text) {
        textView_->setPlaceholderAttributedText(text);
    }
    // Places the text view over the content's width, as high as its text needs and at least
    // `minimumHeight`.
    void layoutSubviews();

    void textViewDidChangeContentHeight(QVKExpandingTextView& view) override;
    void textViewDidChange(orvo::TextView& view) override;
    void textViewDidChangeSelection(orvo::TextView& view) override;
    void textViewDidBeginEditing(orvo::TextView& view) override;
    void scrollToCursorForTextView(orvo::TextView& view);
    // Whether the table's visible area (its scrolled position less the content insets) holds the
    // rectangle, given in the table's coordinates.
    bool rectVisible(orvo::Rect rect);

    std::string className() const override { return "QVKTextViewTableCell"; }

private:
    orvo::TableView* table();

    std::shared_ptr<QVKExpandingTextView> textView_;
    std::weak_ptr<QVKExpandingTextViewTableCellDelegate> delegate_;
    double minimumHeight_ = 0;
};
