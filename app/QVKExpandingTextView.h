// QVKExpandingTextView: a text view that grows with its text instead of scrolling, with a grey
// placeholder shown while it is empty. Its content size follows every text change of any text
// view (the text-did-change notification); a change of the content height is told to the
// delegate when it is a QVKExpandingTextViewDelegate. Heights come from one measuring text view
// shared by all instances for the process's lifetime. Main queue.
#pragma once

#include <memory>
#include <string>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

class QVKExpandingTextView;

class QVKExpandingTextViewDelegate : public orvo::TextViewDelegate {
public:
    virtual void textViewDidChangeContentHeight(QVKExpandingTextView&) {}
};

class QVKExpandingTextView : public orvo::TextView {
public:
    // Made through make(), which starts the observation.
    static std::shared_ptr<QVKExpandingTextView> make(orvo::Rect frame);
    explicit QVKExpandingTextView(orvo::Rect frame);

    const std::shared_ptr<orvo::Label>& placeholderLabel() const { return placeholderLabel_; }
    std::u16string placeholderText() const { return placeholderLabel_->text(); }
    void setPlaceholderText(const std::u16string& text);
    // The label shows attributed texts as their plain text.
    void setPlaceholderAttributedText(const std::u16string& text) { setPlaceholderText(text); }

    void didChange();
    double heightNeededForContentWidth(double width) const;
    // Places the placeholder inside the bounds (15 left and right, 10 top, 15 bottom) and shows
    // it only while the text is empty.
    void layoutSubviews();

    std::string className() const override { return "QVKExpandingTextView"; }

private:
    void contentSizeDidChange(orvo::Size size);

    std::shared_ptr<orvo::Label> placeholderLabel_;
    orvo::ObserverToken textChanges_;
    double lastContentHeight_ = 0;
};
