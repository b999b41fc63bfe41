// QVKQuestionValueToDisplayNameTransformer: turns answer values into the titles of the choices
// that carry them, for showing an answer.
//
// The dictionary maps choice values to titles; its keys are told apart by JSON value equality
// (QVKJSONValuesEqual), the first entry of a key counting. transformedValue() of an array gives
// the display names of its elements joined with ", " (a text); of any other value (the JSON null
// standing for nothing) the title found under it, else the value itself, and the empty text
// where that is the JSON null. The class of its output is text (transformedValueClass).
//
// A plain value holding its own copy of the dictionary; not shared, used on one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Value.h"

class QVKQuestionValueToDisplayNameTransformer {
public:
    struct Entry {
        orvo::Value value;
        std::string title;

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    using Dictionary = std::vector<Entry>;

    explicit QVKQuestionValueToDisplayNameTransformer(Dictionary dictionary);

    const Dictionary& dictionary() const { return dictionary_; }
    void setDictionary(Dictionary dictionary);

    static orvo::Value::Kind transformedValueClass() { return orvo::Value::Kind::Text; }
    orvo::Value transformedValue(const orvo::Value& value) const;

private:
    orvo::Value displayName(const orvo::Value& value) const;

    Dictionary dictionary_;
};
