/*
 * Derives the placeholder's visibility from the text alone: setText() and the text-change notice
 * both end in _updatePlaceholderVisibility(). That method lays the label out when it comes back
 * into view, and layoutSubviews() does nothing while the label is hidden.
 */
#include "app/QVKPlaceholderTextView.h"

#include <algorithm>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/HtmlText.h"
#include "platform/ui/TextMeasurer.h"

namespace {

// The text view lays its lines with no padding inside its text container.
constexpr double kLineFragmentPadding = 0;

}  // namespace

std::shared_ptr<QVKPlaceholderTextView> QVKPlaceholderTextView::make(orvo::Rect frame) {
    auto view = std::make_shared<QVKPlaceholderTextView>(frame);
    auto label = std::make_shared<orvo::Label>();
    label->setFont(view->font());
    label->setTextColor(kPlaceholderColor);
    label->setNumberOfLines(0);
    view->addSubview(label);
    view->placeholderLabel_ = label;
    std::weak_ptr<QVKPlaceholderTextView> weak = view;
    // The null arguments don't tie the observer to this view, so another view's notice may arrive
    // too; it only repeats the check on this view's own text. The weak pointer keeps the observer
    // from owning the view.
    view->textObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::TextView::kTextDidChangeNotification, nullptr, nullptr,
        [weak](const orvo::Notification&) {
            if (auto self = weak.lock()) {
                self->_updatePlaceholderVisibility();
            }
        });
    view->_updatePlaceholderVisibility();
    return view;
}

void QVKPlaceholderTextView::setText(std::u16string text) {
    TextView::setText(std::move(text));
    _updatePlaceholderVisibility();
}

void QVKPlaceholderTextView::_updatePlaceholderVisibility() {
    // A view built by the constructor instead of make() has no label.
    if (!placeholderLabel_) {
        return;
    }
    const bool wasHidden = placeholderLabel_->isHidden();
    placeholderLabel_->setHidden(!text().empty());
    // Layout was skipped while the label was hidden, so its frame may be out of date when it
    // reappears.
    if (wasHidden && !placeholderLabel_->isHidden()) {
        layoutSubviews();
    }
}

void QVKPlaceholderTextView::layoutSubviews() {
    if (!placeholderLabel_ || placeholderLabel_->isHidden()) {
        return;
    }
    bringSubviewToFront(placeholderLabel_);
    const orvo::EdgeInsets inset = textContainerInset();
    const orvo::Rect area = bounds();
    const double width = std::max(0.0, area.size.width - (inset.left + kLineFragmentPadding +
                                                          inset.right + kLineFragmentPadding));
    const auto& font = placeholderLabel_->font();
    // At least one line, so an empty placeholder still gets a line's height.
    const std::size_t lines =
        std::max<std::size_t>(1, orvo::HtmlText::lineCount(placeholderLabel_->text(), width, font));
    const double fitting =
        static_cast<double>(lines) * orvo::TextMeasurer::sizeOf(u"", font).height;
    // With insets of 8 above and below, a view 40 high leaves 23.5; three lines of 17 need 51, so
    // the label is cut to 23.5.
    const double available = area.size.height - (inset.bottom + inset.top + 0.5);
    placeholderLabel_->setFrame(orvo::Rect::make(area.origin.x + inset.left + kLineFragmentPadding,
                                                 area.origin.y + inset.top + 0.5, width,
                                                 std::max(0.0, std::min(fitting, available))));
}
