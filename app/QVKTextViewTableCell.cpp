/*
 * Ties the height of a table row to the text typed in it. The text view reports its changes here
 * as to a delegate; a new content height makes the table measure its rows again, and caret moves
 * scroll the table. Each step finds the table by walking up the superviews, so a cell outside a
 * table skips the scrolling.
 */
#include "app/QVKTextViewTableCell.h"

#include <algorithm>

std::shared_ptr<QVKTextViewTableCell> QVKTextViewTableCell::make(orvo::TableViewCellStyle style,
                                                                 std::string reuseIdentifier) {
    auto cell = std::make_shared<QVKTextViewTableCell>(style, std::move(reuseIdentifier));
    // Shares ownership with the cell while pointing at its delegate base. The constructor cannot
    // do this, since no shared pointer to the cell exists yet.
    cell->textView_->setDelegate(std::shared_ptr<orvo::TextViewDelegate>(cell, cell.get()));
    return cell;
}

QVKTextViewTableCell::QVKTextViewTableCell(orvo::TableViewCellStyle style,
                                           std::string reuseIdentifier)
    : orvo::TableViewCell(style, std::move(reuseIdentifier), orvo::Rect::make(0, 0, 320, 44)),
      textView_(QVKExpandingTextView::make(orvo::Rect::make(0, 0, 320, 0))) {
    textView_->setFont(orvo::Font::systemFont(orvo::Font::kLabelFontSize));  // the body style
    textView_->setTextContainerInset({5, 5, 5, 5});
    setSeparatorInset({0, kHiddenSeparatorInset, 0, 0});
    contentView()->addSubview(textView_);
}

void QVKTextViewTableCell::setMinimumHeight(double height) {
    minimumHeight_ = height;
    // Only grows the frame at once; a lower minimum takes effect at the next layout.
    orvo::Rect frame = textView_->frame();
    if (height > frame.size.height) {
        frame.size.height = height;
        textView_->setFrame(frame);
    }
}

double QVKTextViewTableCell::desiredHeight() const {
    return std::max(minimumHeight_,
                    textView_->frame().minY() +
                        textView_->heightNeededForContentWidth(contentView()->frame().size.width));
}

void QVKTextViewTableCell::layoutSubviews() {
    const orvo::Rect content = contentView()->frame();
    const double height =
        std::max(textView_->heightNeededForContentWidth(content.size.width), minimumHeight_);
    textView_->setFrame(orvo::Rect{content.origin, {content.size.width, height}});
    textView_->layoutSubviews();
}

void QVKTextViewTableCell::textViewDidChangeContentHeight(QVKExpandingTextView& view) {
    // The row takes its new height before the caret is looked for, so that the scroll below works
    // with the new layout.
    if (auto* shown = table()) {
        shown->beginUpdates();
        (void)shown->endUpdates();  // nothing changes but the row's height
    }
    if (view.isFirstResponder()) {
        scrollToCursorForTextView(view);
    }
}

void QVKTextViewTableCell::textViewDidChange(orvo::TextView& view) {
    if (auto delegate = this->delegate()) {
        delegate->expandingTextViewDidChange(view.text());
    }
}

void QVKTextViewTableCell::textViewDidChangeSelection(orvo::TextView& view) {
    if (view.isFirstResponder()) {
        scrollToCursorForTextView(view);
    }
}

void QVKTextViewTableCell::textViewDidBeginEditing(orvo::TextView& view) {
    scrollToCursorForTextView(view);
}

void QVKTextViewTableCell::scrollToCursorForTextView(orvo::TextView& view) {
    auto* shown = table();
    if (!shown) {
        return;
    }
    // The walk adds each origin up to the table but not the table's own, which lies outside its
    // content coordinates. A caret at y 40 in a text view at 0, a content view at 0 and a cell at
    // 300 gives 340.
    orvo::Rect caret = view.caretRect(view.selectedRange().location);
    // Into the table's coordinates: through the text view, the content view and the cell.
    for (const orvo::View* at = &view; at && at != shown; at = at->superview()) {
        caret.origin.x += at->frame().origin.x;
        caret.origin.y += at->frame().origin.y;
    }
    if (!rectVisible(caret)) {
        // Asks for 8 points more above and below: a caret at 340, 20 high, asks for 332 to 368.
        shown->scrollRectToVisible(orvo::Rect::make(caret.origin.x, caret.origin.y - 8,
                                                    caret.size.width, caret.size.height + 16),
                                   true);
    }
}

bool QVKTextViewTableCell::rectVisible(orvo::Rect rect) {
    auto* shown = table();
    if (!shown) {
        return false;
    }
    const orvo::EdgeInsets inset = shown->contentInset();
    // With offset 100, height 480 and insets of 64 above and 50 below, the visible part runs from
    // 164 to 530. A caret from 520 to 540 therefore counts as hidden.
    const orvo::Rect visible = orvo::Rect::make(
        shown->contentOffset().x, shown->contentOffset().y + inset.top, shown->frame().size.width,
        shown->frame().size.height - inset.top - inset.bottom);
    return rect.minX() >= visible.minX() && rect.minY() >= visible.minY() &&
           rect.maxX() <= visible.maxX() && rect.maxY() <= visible.maxY();
}

orvo::TableView* QVKTextViewTableCell::table() {
    for (orvo::View* at = superview(); at; at = at->superview()) {
        if (auto* found = dynamic_cast<orvo::TableView*>(at)) {
            return found;
        }
    }
    return nullptr;
}
