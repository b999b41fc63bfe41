/*
 * Keeps a text view as tall as its text. A text-change notification reaches didChange(), which
 * sets a content size measured in a separate view; the content-size observer then tells the
 * delegate when the height differs from the last one. The placeholder's visibility is set again on
 * each text change and each layout.
 */
#include "app/QVKExpandingTextView.h"

#include <limits>

#include "platform/notify/NotificationCenter.h"

namespace {

// The system's mid-grey tint colour.
constexpr orvo::Color kPlaceholderColor{0.56, 0.56, 0.58, 1};

orvo::TextView& measuringTextView() {
    static auto* view = new orvo::TextView;  // shared by every instance, for the process
    return *view;
}

}  // namespace

// The observer needs a weak pointer to a view already owned by a shared pointer, which a
// constructor can't supply. Capturing it weakly keeps the stored token from holding its own view
// alive.
std::shared_ptr<QVKExpandingTextView> QVKExpandingTextView::make(orvo::Rect frame) {
    auto view = std::make_shared<QVKExpandingTextView>(frame);
    std::weak_ptr<QVKExpandingTextView> weak = view;
    view->textChanges_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::TextView::kTextDidChangeNotification, nullptr, nullptr,
        [weak](const orvo::Notification&) {
            if (auto self = weak.lock()) {
                self->didChange();
            }
        });
    return view;
}

QVKExpandingTextView::QVKExpandingTextView(orvo::Rect frame)
    : orvo::TextView(frame), placeholderLabel_(std::make_shared<orvo::Label>()) {
    setScrollEnabled(false);
    setShowsVerticalScrollIndicator(false);
    placeholderLabel_->setTextColor(kPlaceholderColor);
    placeholderLabel_->setNumberOfLines(0);
    addSubview(placeholderLabel_);
    addContentSizeObserver([this](orvo::Size size) { contentSizeDidChange(size); });
}

void QVKExpandingTextView::setPlaceholderText(const std::u16string& text) {
    if (placeholderLabel_->text() == text) {
        return;
    }
    placeholderLabel_->setText(text);
    layoutSubviews();
}

void QVKExpandingTextView::didChange() {
    const double width = frame().size.width;
    setContentSize({width, heightNeededForContentWidth(width)});
    placeholderLabel_->setHidden(!text().empty());
}

double QVKExpandingTextView::heightNeededForContentWidth(double width) const {
    orvo::TextView& measuring = measuringTextView();
    // The measuring view still carries whatever the previous caller left in it, so text, font and
    // insets are all set before each measurement. The infinite height lets the text take the room
    // it needs at this width.
    measuring.setText(text());
    measuring.setFont(font());
    measuring.setTextContainerInset(textContainerInset());
    return measuring.sizeThatFits({width, std::numeric_limits<double>::infinity()}).height;
}

void QVKExpandingTextView::layoutSubviews() {
    placeholderLabel_->setHidden(!text().empty());
    const orvo::Rect bounds = this->bounds();
    // Bounds of 320 by 60 at the origin give a label frame of 290 by 35 at (15, 10), which
    // sizeToFit() then adjusts to the text.
    placeholderLabel_->setFrame(orvo::Rect::make(bounds.origin.x + 15, bounds.origin.y + 10,
                                                 bounds.size.width - 30, bounds.size.height - 25));
    placeholderLabel_->sizeToFit();
}

void QVKExpandingTextView::contentSizeDidChange(orvo::Size size) {
    // A change of width alone is not reported. The stored height starts at 0, so the first other
    // height is.
    if (size.height == lastContentHeight_) {
        return;
    }
    lastContentHeight_ = size.height;
    auto delegate = std::dynamic_pointer_cast<QVKExpandingTextViewDelegate>(this->delegate());
    if (delegate) {
        delegate->textViewDidChangeContentHeight(*this);
    }
}
