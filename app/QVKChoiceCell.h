// QVKChoiceCell: a row of the choice picker: one choice's title, left-aligned, with a checkmark
// when the answer holds the choice's value. Main queue.
#pragma once

#include <optional>
#include <string>

#include "model/entities/QVKQuestionChoice.h"
#include "platform/core/Value.h"
#include "platform/ui/TableViewCell.h"

class QVKChoiceCell : public orvo::TableViewCell {
public:
    QVKChoiceCell(orvo::TableViewCellStyle style, std::string reuseIdentifier)
        : orvo::TableViewCell(style, std::move(reuseIdentifier), orvo::Rect::make(0, 0, 320, 44)) {}

    const std::optional<QVKQuestionChoice>& choice() const { return choice_; }
    void updateWithChoice(const QVKQuestionChoice& choice);
    // A checkmark exactly when the choice's value is the given value.
    void evaluateSelectionWithValue(const orvo::Value& value);
    // A checkmark exactly when the list holds the choice's value.
    void evaluateSelectionWithValues(const orvo::Array& values);

    std::string className() const override { return "QVKChoiceCell"; }

private:
    void showCheckmark(bool shown);

    std::optional<QVKQuestionChoice> choice_;
};
