// QVKPlaceholderTextView: a text view that shows a grey placeholder label (placeholderLabel(),
// through which its text is set) while its own text is empty. The label follows every change of
// the text: setText() of this class, and every text-change notice of a text view. While shown,
// the label sits where the text would start, as wide as the text area and no taller than the
// view leaves room for.
//
// Threads: main queue only. Make it with make(), which registers it for the notices.
#pragma once

#include <memory>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

class QVKPlaceholderTextView : public orvo::TextView {
public:
    // The platform's mid-grey tint, the placeholder's text colour.
    static constexpr orvo::Color kPlaceholderColor{0.5, 0.5, 0.5, 1};

    static std::shared_ptr<QVKPlaceholderTextView> make(orvo::Rect frame);
    explicit QVKPlaceholderTextView(orvo::Rect frame) : TextView(frame) {}

    const std::shared_ptr<orvo::Label>& placeholderLabel() const { return placeholderLabel_; }
    void setText(std::u16string text);
    void _updatePlaceholderVisibility();
    // Places the label while it is shown (the platform's layout pass does it after its own).
    void layoutSubviews();

    std::string className() const override { return "QVKPlaceholderTextView"; }

private:
    std::shared_ptr<orvo::Label> placeholderLabel_;
    orvo::ObserverToken textObserver_;
};
