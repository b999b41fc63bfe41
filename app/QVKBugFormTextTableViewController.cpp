/*
 * Edits one text answer in a single table row and writes each accepted change straight into the
 * shared answer object. viewDidLoad() builds the cell, footer label and keyboard observers, so the
 * question has to be set before the view loads. Typing then comes in through
 * expandingTextViewDidChange(), which updates the footer, the stored answer and the done button in
 * that order. Leaving the screen, by the done button or otherwise, goes through commitEdit(),
 * which trims the stored answer and tells the delegate.
 */
#include "app/QVKBugFormTextTableViewController.h"

#include <unicode/uchar.h>

#include "app/QVKTexts.h"
#include "platform/core/StringFormat.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Utf16.h"

namespace {

constexpr orvo::Color kDarkGrayColor{1.0 / 3, 1.0 / 3, 1.0 / 3, 1};
constexpr std::uint64_t kTextField = 0;
constexpr std::uint64_t kTextArea = 1;

// Cuts white space from both ends and keeps it inside: "  a b " becomes "a b". For text that is
// all blank the first loop runs to the end, the second has nothing left, and the result is empty.
std::u16string trimmed(std::u16string_view text) {
    const auto blank = [](char16_t unit) { return u_isUWhiteSpace(unit) != 0; };
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return std::u16string(text.substr(start, end - start));
}

}  // namespace

QVKBugFormTextTableViewController::QVKBugFormTextTableViewController()
    : QVKBugFormChildViewController(orvo::TableViewStyle::grouped) {
    // The layout's right bar button; viewDidLoad() takes it off until the keyboard is up.
    auto done = std::make_shared<orvo::BarButtonItem>(u"Done", orvo::BarButtonItem::Style::done);
    navigationItem().setRightBarButtonItem(std::move(done));
}

void QVKBugFormTextTableViewController::viewDidLoad() {
    QVKBugFormChildViewController::viewDidLoad();
    // Kept in a member before the button is taken off the bar, because the keyboard observer puts
    // this same button back.
    doneButton_ = navigationItem().rightBarButtonItem();
    std::weak_ptr<orvo::ViewController> weakSelf = weak_from_this();
    // The button is owned by this controller, so its action holds the controller weakly; a strong
    // pointer would make a cycle.
    doneButton_->setTargetAction(this, "didPressDone:", [weakSelf](orvo::BarButtonItem&) {
        if (auto self =
                std::static_pointer_cast<QVKBugFormTextTableViewController>(weakSelf.lock())) {
            self->didPressDone();
        }
    });
    navigationItem().setRightBarButtonItem(nullptr);

    footerLabel_ = std::make_shared<QVKBugFormTextLabel>();
    footerLabel_->setTextColor(kDarkGrayColor);
    footerLabel_->setNumberOfLines(0);

    textViewCell_ = QVKTextViewTableCell::make(orvo::TableViewCellStyle::value1, "");
    auto self = std::static_pointer_cast<QVKBugFormTextTableViewController>(shared_from_this());
    // The pointer shares ownership with the controller but points at its delegate base, so no
    // second reference count is made for the same object.
    textViewCell_->setDelegate(std::shared_ptr<QVKExpandingTextViewTableCellDelegate>(self, this));
    // A text area starts at 200 points; any other question, or none, at 100.
    textViewCell_->setMinimumHeight(question_ && question_->answerType() == kTextArea ? 200 : 100);

    tableView()->setRowHeight(orvo::kTableViewAutomaticDimension);
    tableView()->setSectionFooterHeight(40);
    registerForKeyboardNotifications();
}

// The done button comes once the keyboard is fully up and goes as soon as it starts to hide. Both
// observers hold the controller weakly and do nothing after it is gone.
void QVKBugFormTextTableViewController::registerForKeyboardNotifications() {
    std::weak_ptr<orvo::ViewController> weakSelf = weak_from_this();
    const auto center = orvo::NotificationCenter::defaultCenter();
    keyboardShown_ = center->addObserver(
        orvo::kKeyboardDidShowNotification, nullptr, nullptr,
        [weakSelf](const orvo::Notification&) {
            if (auto self = weakSelf.lock()) {
                self->navigationItem().setRightBarButtonItem(
                    std::static_pointer_cast<QVKBugFormTextTableViewController>(self)->doneButton_,
                    true);
            }
        });
    keyboardHiding_ =
        center->addObserver(orvo::kKeyboardWillHideNotification, nullptr, nullptr,
                            [weakSelf](const orvo::Notification&) {
                                if (auto self = weakSelf.lock()) {
                                    self->navigationItem().setRightBarButtonItem(nullptr, true);
                                }
                            });
}

void QVKBugFormTextTableViewController::viewDidAppear(bool animated) {
    QVKBugFormChildViewController::viewDidAppear(animated);
    (void)textViewCell_->expandingTextView()->becomeFirstResponder();
}

// Also covers leaving without the done button. A second commit after didPressDone() does no harm
// to the text, since trimming trimmed text changes nothing, but the delegate is told again.
void QVKBugFormTextTableViewController::viewWillDisappear(bool animated) {
    QVKBugFormChildViewController::viewWillDisappear(animated);
    commitEdit();
}

std::shared_ptr<orvo::TableViewCell> QVKBugFormTextTableViewController::cellForRow(
    orvo::TableView& table, orvo::IndexPath) {
    if (!cellFilled_) {  // later layouts measure the row again and keep what was typed
        cellFilled_ = true;
        if (answer_) {
            // An answer whose value is not text leaves the cell empty, so the placeholder can
            // stand in.
            if (const orvo::Value value = answer_->value(); value.isText()) {
                textViewCell_->setText(orvo::toUtf16(*value.text()));
            }
        }
        if (question_) {
            if (auto placeholder = question_->placeholder()) {
                textViewCell_->setPlaceholderAttributedText(orvo::toUtf16(*placeholder));
            }
        }
    }
    textViewCell_->setAccessoryType(orvo::TableViewCellAccessoryType::none);
    textViewCell_->setSelectionStyle(orvo::TableViewCellSelectionStyle::none);
    // The width is set first, with no height, because the height the text needs depends on it.
    // desiredHeight() is then read at that width and gives the final frame, and the content view
    // is matched to the cell each time.
    textViewCell_->setFrame(orvo::Rect::make(0, 0, table.frame().size.width, 0));
    textViewCell_->contentView()->setFrame(textViewCell_->bounds());
    textViewCell_->setFrame(
        orvo::Rect::make(0, 0, table.frame().size.width, textViewCell_->desiredHeight()));
    textViewCell_->contentView()->setFrame(textViewCell_->bounds());
    textViewCell_->layoutSubviews();
    return textViewCell_;
}

std::optional<std::u16string> QVKBugFormTextTableViewController::titleForHeader(orvo::TableView&,
                                                                                std::size_t) {
    if (!question_) {
        return std::nullopt;
    }
    return orvo::toUtf16(question_->text().value_or(""));
}

std::optional<std::u16string> QVKBugFormTextTableViewController::titleForFooter(orvo::TableView&,
                                                                                std::size_t) {
    // An empty label gives no title at all and not an empty one, so the table has no footer text
    // while the text is within the limit.
    if (!footerLabel_ || footerLabel_->text().empty()) {
        return std::nullopt;
    }
    return footerLabel_->text();
}

std::optional<std::size_t> QVKBugFormTextTableViewController::storageLimit() const {
    if (!question_) {
        return std::nullopt;
    }
    switch (question_->answerType()) {
        case kTextField:
            return kTextFieldLimit;
        case kTextArea:
            return kTextAreaLimit;
        // With no limit, expandingTextViewDidChange() stores nothing and leaves the done button
        // alone.
        default:
            return std::nullopt;
    }
}

void QVKBugFormTextTableViewController::expandingTextViewDidChange(const std::u16string& text) {
    // Comes before the limit check, so the footer follows the text even for a question that has no
    // storage limit.
    updateFooterWithTextForCharCount(text.size());
    const auto limit = storageLimit();
    if (!limit) {
        return;
    }
    // The limit itself is within it: every text the footer does not warn about is stored.
    const bool within = text.size() <= *limit;
    // Text over the limit is not cut: the answer just keeps its previous value. In a text field
    // 255 units are stored and the 256th is not.
    if (within && answer_) {
        answer_->setValue(orvo::Value(orvo::toUtf8(text)));
    }
    if (doneButton_) {
        doneButton_->setEnabled(within);
    }
}

void QVKBugFormTextTableViewController::updateFooterWithTextForCharCount(std::size_t count) {
    // Anything but a text field is measured against the text area's limit.
    const std::size_t limit =
        question_ && question_->answerType() == kTextField ? kTextFieldLimit : kTextAreaLimit;
    std::u16string footer;
    if (count > limit) {
        // Both counts are made signed first, since unsigned subtraction would wrap. 258 units in a
        // text field give 255 - 258 = -3.
        const auto remaining = static_cast<std::int64_t>(limit) - static_cast<std::int64_t>(count);
        footer = orvo::toUtf16(
            orvo::formatString(QVKTexts::localized("FOOTER_TEXT_REMAINING").c_str(), remaining));
        footerLabel_->setFont(orvo::Font::systemFont(12));
    }
    // While typing within the limit the footer stays empty, so most keystrokes end here and the
    // table is not updated.
    if (footer == footerLabel_->text()) {
        return;
    }
    footerLabel_->setText(std::move(footer));
    if (isViewLoaded()) {
        tableView()->beginUpdates();
        (void)tableView()->endUpdates();  // the footer comes or goes
    }
}

// Works on the stored answer, not on the text in the view, so text over the limit stays out.
// Values that are not text are left as they are.
void QVKBugFormTextTableViewController::sanitize() {
    if (!answer_) {
        return;
    }
    if (const orvo::Value value = answer_->value(); value.isText()) {
        answer_->setValue(orvo::Value(orvo::toUtf8(trimmed(orvo::toUtf16(*value.text())))));
    }
}

void QVKBugFormTextTableViewController::commitEdit() {
    // Trimmed before the delegate is told, so the editor judges the final answer: one of spaces
    // only is already empty by then.
    sanitize();
    if (auto delegate = this->delegate(); delegate && question_) {
        delegate->answerDidChangeForQuestion(question_);
    }
}

void QVKBugFormTextTableViewController::didPressDone() {
    commitEdit();
    (void)textViewCell_->expandingTextView()->resignFirstResponder();
    returnToEditor();
}
