/*
 * Translates between optional C++ values and the store's keyed values, with null standing for an
 * empty optional. No accessor keeps a copy, so each read goes back to the store.
 */
#include "model/entities/QVKStoredObject.h"

#include <utility>

std::optional<std::string> QVKStoredObject::textValue(std::string_view key) {
    // Held in a local because text() gives a pointer into the value; the text is copied out before
    // the local ends.
    const orvo::Value stored = value(key);
    if (const std::string* text = stored.text()) {
        return *text;
    }
    return std::nullopt;
}

void QVKStoredObject::setTextValue(std::string_view key, std::optional<std::string> text) {
    setValue(key, text ? orvo::Value(std::move(*text)) : orvo::Value());
}

std::optional<std::int64_t> QVKStoredObject::integerValue(std::string_view key) {
    return value(key).asInteger();
}

void QVKStoredObject::setIntegerValue(std::string_view key, std::optional<std::int64_t> number) {
    setValue(key, number ? orvo::Value(*number) : orvo::Value());
}

bool QVKStoredObject::boolValue(std::string_view key) {
    // An unset flag reads as false, so callers cannot tell it from one that was stored as false.
    return value(key).asBool().value_or(false);
}

void QVKStoredObject::setBoolValue(std::string_view key, bool flag) {
    setValue(key, orvo::Value(flag));
}

std::optional<orvo::Date> QVKStoredObject::dateValue(std::string_view key) {
    const orvo::Value stored = value(key);
    if (const orvo::Date* date = stored.date()) {
        return *date;
    }
    return std::nullopt;
}

void QVKStoredObject::setDateValue(std::string_view key, std::optional<orvo::Date> date) {
    setValue(key, date ? orvo::Value(*date) : orvo::Value());
}

std::optional<orvo::Array> QVKStoredObject::arrayValue(std::string_view key) {
    // Not const, unlike the text and date reads, so that the array can be moved out of this local
    // instead of being copied.
    orvo::Value stored = value(key);
    if (orvo::Array* array = stored.array()) {
        return std::move(*array);
    }
    return std::nullopt;
}

void QVKStoredObject::setArrayValue(std::string_view key, std::optional<orvo::Array> array) {
    setValue(key, array ? orvo::Value(std::move(*array)) : orvo::Value());
}

std::optional<orvo::Url> QVKStoredObject::urlValue(std::string_view key) {
    const std::optional<std::string> text = textValue(key);
    // The URL is parsed anew on each read.
    return text ? orvo::Url::parse(*text) : std::nullopt;
}

void QVKStoredObject::setUrlValue(std::string_view key, const std::optional<orvo::Url>& url) {
    setTextValue(key, url ? std::optional<std::string>(url->absoluteString()) : std::nullopt);
}
