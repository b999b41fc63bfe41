/*
 * Shows a question's choices as rows and writes the tapped one into the answer object it was
 * given. setQuestion filters the choices into visibleChoices_, and the row number of a cell, a tap
 * or a scroll target is an index into that list. A tap then splits on the question's answer type:
 * a check box toggles one value in the answer's array and stays on screen, while a popup or radio
 * button replaces the single value and goes back. Both paths write the answer before they call the
 * delegate, so the delegate reads the new state.
 */
#include "app/QVKBugFormDetailTableViewController.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/QVKChoiceCell.h"
#include "app/QVKTexts.h"
#include "platform/ui/Utf16.h"

namespace {

// These numbers equal kPopup, kRadioButton and kCheckBox in QVKBugFormRules::AnswerType and must
// change together with them, because the stored type is compared here directly.
constexpr std::uint64_t kPopup = 2;
constexpr std::uint64_t kRadioButton = 3;
constexpr std::uint64_t kCheckBox = 4;

// A value that is not text matches nothing, so an empty answer never matches a choice without a
// value. Texts are compared by Unicode case folding: "Yes" equals "YES".
bool equalIgnoringCase(const orvo::Value& a, const orvo::Value& b) {
    if (!a.isText() || !b.isText()) {
        return false;
    }
    return icu::UnicodeString::fromUTF8(*a.text()).caseCompare(
               icu::UnicodeString::fromUTF8(*b.text()), U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace

void QVKBugFormDetailTableViewController::setQuestion(std::shared_ptr<QVKQuestion> question) {
    question_ = std::move(question);
    updateChoices();
}

// With the choices prompt, A and B, the rows 0 and 1 are A and B, so a row number is not an index
// into the question's own choices. Clearing first leaves no rows when the question is null.
void QVKBugFormDetailTableViewController::updateChoices() {
    visibleChoices_.clear();
    if (!question_) {
        return;
    }
    for (const auto& choice : question_->choices().value_or(std::vector<QVKQuestionChoice>{})) {
        if (!choice.isPrompt()) {
            visibleChoices_.push_back(choice);
        }
    }
}

std::optional<orvo::IndexPath> QVKBugFormDetailTableViewController::getPathToScrollTo() const {
    if (!answer_) {
        return std::nullopt;
    }
    // When the answer's value is not a text, no row can match and the table stays where it is.
    const orvo::Value value = answer_->value();
    for (std::size_t row = 0; row < visibleChoices_.size(); ++row) {
        if (equalIgnoringCase(visibleChoices_[row].value(), value)) {
            return orvo::IndexPath{0, row};
        }
    }
    return std::nullopt;
}

void QVKBugFormDetailTableViewController::viewDidAppear(bool animated) {
    QVKBugFormChildViewController::viewDidAppear(animated);
    if (const auto path = getPathToScrollTo()) {
        tableView()->scrollToRow(*path, orvo::TableViewScrollPosition::middle, false);
    }
}

std::shared_ptr<orvo::TableViewCell> QVKBugFormDetailTableViewController::cellForRow(
    orvo::TableView& table, orvo::IndexPath indexPath) {
    // A null result or a cell of another class both end in a null pointer, and a new cell is then
    // made under the same identifier.
    auto cell = std::dynamic_pointer_cast<QVKChoiceCell>(table.dequeueReusableCell("Choice"));
    if (!cell) {
        cell = std::make_shared<QVKChoiceCell>(orvo::TableViewCellStyle::standard, "Choice");
    }
    cell->updateWithChoice(visibleChoices_.at(indexPath.row));
    // Without a question the type is 0, which matches neither branch below, so the selection is
    // not evaluated.
    const std::uint64_t type = question_ ? question_->answerType() : 0;
    if (type == kCheckBox) {
        cell->evaluateSelectionWithValues(answer_ ? answer_->values().value_or(orvo::Array{})
                                                  : orvo::Array{});
    } else if (type == kPopup || type == kRadioButton) {
        cell->evaluateSelectionWithValue(answer_ ? answer_->value() : orvo::Value());
    }
    return cell;
}

std::optional<std::u16string> QVKBugFormDetailTableViewController::titleForHeader(orvo::TableView&,
                                                                                  std::size_t) {
    if (!question_) {
        return std::nullopt;
    }
    return orvo::toUtf16(question_->text().value_or(""));
}

std::optional<std::u16string> QVKBugFormDetailTableViewController::titleForFooter(orvo::TableView&,
                                                                                  std::size_t) {
    if (!question_ || question_->answerType() != kCheckBox) {
        return std::nullopt;
    }
    return orvo::toUtf16(QVKTexts::localized("CHECKBOX_FOOTER_TITLE"));
}

void QVKBugFormDetailTableViewController::didSelectRow(orvo::TableView& table,
                                                       orvo::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    // The row is checked here because the subscript below does no range check. The highlight has
    // already been removed, so an ignored tap leaves no selected row.
    if (!question_ || !answer_ || indexPath.row >= visibleChoices_.size()) {
        return;
    }
    const orvo::Value value = visibleChoices_[indexPath.row].value();
    switch (question_->answerType()) {
        case kCheckBox:
            toggleValue(table, value);
            return;
        case kPopup:
        case kRadioButton:
            chooseValue(table, indexPath, value);
            return;
        default:
            return;
    }
}

// Values are compared exactly here, unlike the search for the scroll row. From [A, B], tapping A
// gives [B], and tapping it again gives [B, A].
void QVKBugFormDetailTableViewController::toggleValue(orvo::TableView& table,
                                                      const orvo::Value& value) {
    orvo::Array values = answer_->values().value_or(orvo::Array{});
    if (std::find(values.begin(), values.end(), value) != values.end()) {
        // Removes every equal element, so [A, B, A] becomes [B] with one tap.
        std::erase(values, value);
    } else {
        values.push_back(value);
    }
    answer_->setValues(values);
    for (std::size_t row = 0; row < visibleChoices_.size(); ++row) {
        // Rows for which the table has no choice cell are skipped; cellForRow evaluates them from
        // the stored answer when it builds them.
        if (auto cell = std::dynamic_pointer_cast<QVKChoiceCell>(table.cellForRow({0, row}))) {
            cell->evaluateSelectionWithValues(values);
        }
    }
    reportChange();
}

void QVKBugFormDetailTableViewController::chooseValue(orvo::TableView& table,
                                                      orvo::IndexPath indexPath,
                                                      const orvo::Value& value) {
    // Only one choice may be marked, so all marks go first and then the tapped row alone is
    // evaluated again.
    for (std::size_t row = 0; row < visibleChoices_.size(); ++row) {
        if (auto cell = table.cellForRow({0, row})) {
            cell->setAccessoryType(orvo::TableViewCellAccessoryType::none);
        }
    }
    answer_->setValue(value);
    if (auto cell = std::dynamic_pointer_cast<QVKChoiceCell>(table.cellForRow(indexPath))) {
        cell->evaluateSelectionWithValue(value);
    }
    // The change is reported before the screen is left.
    reportChange();
    returnToEditor();
}

void QVKBugFormDetailTableViewController::reportChange() {
    if (auto delegate = this->delegate()) {
        delegate->answerDidChangeForQuestion(question_);
    }
}
