/*
 * Stores a build's name and seed date under string keys in the base class, with either one allowed
 * to be absent.
 */
#include "model/QVKBuild.h"

#include <utility>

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
