/*
 * Reads and writes two attributes of a build by their stored keys, and fills both from one JSON
 * object on import.
 */
#include "model/entities/QVKBuild.h"

#include <utility>

#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"

std::optional<std::string> QVKBuild::name() {
    return textValue("name");
}

void QVKBuild::setName(std::optional<std::string> name) {
    setTextValue("name", std::move(name));
}

std::optional<orvo::Date> QVKBuild::seedDate() {
    return dateValue("seedDate");
}

void QVKBuild::setSeedDate(std::optional<orvo::Date> seedDate) {
    setDateValue("seedDate", seedDate);
}

void QVKBuild::setPropertiesFromJSONObject(const orvo::Value& object) {
    // Tests for the key, not its value; without it, a build already named "A" keeps "A" though
    // "name" says "B".
    if (const orvo::Value* number = object.find("build_number")) {
        setName(QVKJSONText(number));
    } else if (!name()) {
        setName(QVKJSONText(object.find("name")));
    }
    setSeedDate(QVKJSONDateFromString(object.find("seed_date")));
}
