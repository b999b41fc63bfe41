/*
 * Shows one choice of a question as a table row and ticks it when it is part of the answer.
 * updateWithChoice() has to come first, since the evaluate methods compare against the stored
 * choice and show no tick without one.
 */
#include "app/QVKChoiceCell.h"

#include <algorithm>

#include "platform/ui/Utf16.h"

void QVKChoiceCell::updateWithChoice(const QVKQuestionChoice& choice) {
    choice_ = choice;
    textLabel()->setText(orvo::toUtf16(choice.title().value_or("")));
    textLabel()->setTextAlignment(orvo::TextAlignment::left);
    textLabel()->setNumberOfLines(0);
}

void QVKChoiceCell::evaluateSelectionWithValue(const orvo::Value& value) {
    // A choice whose value is not text never gets the tick here, even if both values are equal.
    showCheckmark(choice_ && choice_->value().isText() && choice_->value() == value);
}

void QVKChoiceCell::evaluateSelectionWithValues(const orvo::Array& values) {
    showCheckmark(choice_ &&
                  std::find(values.begin(), values.end(), choice_->value()) != values.end());
}

void QVKChoiceCell::showCheckmark(bool shown) {
    setAccessoryType(shown ? orvo::TableViewCellAccessoryType::checkmark
                           : orvo::TableViewCellAccessoryType::none);
}
