// QVKQuestionChoice: one choice of a choice question: the text shown for it and the value an
// answer stores when it is picked (any JSON value; the JSON null stands for a choice without
// value). A prompt is the row of a popup that asks for a choice: its value is the number -1 or
// the text "-1".
//
// A question keeps its choices archived: encodeWithCoder() writes a dictionary with the title
// under "title" and the value under "value" (each left out when missing) and initWithCoder()
// reads one back. An immutable value; copy it freely between threads.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Value.h"

class QVKQuestionChoice {
public:
    QVKQuestionChoice(std::optional<std::string> title, orvo::Value value);

    const std::optional<std::string>& title() const { return title_; }
    const orvo::Value& value() const { return value_; }
    bool isPrompt() const;

    orvo::Value encodeWithCoder() const;
    // Nothing when the archived value is not a dictionary; a non-text title reads as none.
    static std::optional<QVKQuestionChoice> initWithCoder(const orvo::Value& archived);

    friend bool operator==(const QVKQuestionChoice&, const QVKQuestionChoice&) = default;

private:
    std::optional<std::string> title_;
    orvo::Value value_;
};
