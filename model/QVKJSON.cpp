/*
 * Reads loosely typed JSON values with a fixed result for missing or unsuitable input, so that
 * callers need no checks of their own. Values come in as pointers, where a null pointer means the
 * key was absent. The truth and integer readers try text first and then the value's own type; the
 * default-yes reader and the index by ID build on them.
 */
#include "model/QVKJSON.h"

#include "platform/core/TextValues.h"

bool QVKJSONIsNull(const orvo::Value* value) {
    return value == nullptr || value->isNull();
}

// Folds an explicit JSON null into a null pointer, leaving callers one case to test. Any other
// pointer is returned as it came and still belongs to the caller's data.
const orvo::Value* QVKJSONValueOrNil(const orvo::Value* value) {
    return value != nullptr && value->isNull() ? nullptr : value;
}

// Only null is replaced: a number such as 5 comes back as the number 5, not as the text "5".
orvo::Value QVKJSONStringOrEmpty(const orvo::Value* value) {
    return QVKJSONIsNull(value) ? orvo::Value("") : *value;
}

// The null test must come first, because QVKJSONTruthValue turns a null pointer into false, the
// opposite of the default wanted here.
bool QVKJSONBoolDefaultYes(const orvo::Value* value) {
    return QVKJSONIsNull(value) || QVKJSONTruthValue(value);
}

// Built once, on the first call, and then shared. The quoted 'Z' is matched as a mere letter and
// sets no time zone, so UTC has to be given separately; the fixed locale keeps user settings from
// changing how digits are read.
const orvo::DateFormatter& QVKJSONDateFormatter() {
    static const orvo::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US_POSIX", "UTC");
    return formatter;
}

std::optional<orvo::Date> QVKJSONDateFromString(const orvo::Value* value) {
    if (value == nullptr || value->text() == nullptr) {
        return std::nullopt;
    }
    return QVKJSONDateFormatter().date(*value->text());
}

bool QVKJSONTruthValue(const orvo::Value* value) {
    if (value == nullptr) {
        return false;
    }
    if (const auto* text = value->text()) {
        return orvo::textBoolValue(*text);
    }
    return value->asBool().value_or(false);
}

std::int64_t QVKJSONIntegerValue(const orvo::Value* value) {
    if (value == nullptr) {
        return 0;
    }
    if (const auto* text = value->text()) {
        return orvo::textIntegerValue(*text);
    }
    return value->asInteger().value_or(0);
}

// Indexes the dictionaries in an array by their "id". The map holds pointers into `array`, so the
// array must outlive the map and must not be changed meanwhile. An id that is neither text nor
// readable as an integer gets the key 0.
QVKJSONObjectsByID QVKJSONDictionaryByID(const orvo::Array& array) {
    QVKJSONObjectsByID byID;
    // An upper bound, since skipped elements and repeated IDs only make the map smaller.
    byID.reserve(array.size());
    for (const auto& element : array) {
        if (!element.isDictionary()) {
            continue;
        }
        const orvo::Value* id = element.find("id");
        if (id == nullptr) {
            continue;
        }
        // The last element wins: with two dictionaries of ID 7, the map ends up pointing to the
        // second.
        byID.insert_or_assign(QVKJSONIntegerValue(id), &element);
    }
    return byID;
}
