/*
 * Reads and writes the texts that describe a required file through the inherited text accessors.
 * Each value is optional, so a text that is not there can be told from an empty one.
 */
#include "model/QVKFileRequirement.h"

#include <utility>

std::optional<std::string> QVKFileRequirement::name() {
    return textValue("name");
}

void QVKFileRequirement::setName(std::optional<std::string> name) {
    setTextValue("name", std::move(name));
}

// The markup is handed on as stored; nothing is escaped or stripped here.
std::optional<std::string> QVKFileRequirement::instructionsAsHTML() {
    return textValue("instructionsAsHTML");
}

void QVKFileRequirement::setInstructionsAsHTML(std::optional<std::string> instructionsAsHTML) {
    setTextValue("instructionsAsHTML", std::move(instructionsAsHTML));
}

std::optional<std::string> QVKFileRequirement::operationName() {
    return textValue("operationName");
}

void QVKFileRequirement::setOperationName(std::optional<std::string> operationName) {
    setTextValue("operationName", std::move(operationName));
}

// Kept apart from operationName under its own key, whose capital O must stay, since keys are plain
// texts the compiler cannot check.
std::optional<std::string> QVKFileRequirement::OrvoOperationName() {
    return textValue("OrvoOperationName");
}

void QVKFileRequirement::setOrvoOperationName(std::optional<std::string> orvoOperationName) {
    setTextValue("OrvoOperationName", std::move(orvoOperationName));
}

// Returned as plain text: the pattern is neither compiled nor checked here, so a malformed one
// shows up only where it is used.
std::optional<std::string> QVKFileRequirement::regularExpressionPattern() {
    return textValue("regularExpressionPattern");
}

void QVKFileRequirement::setRegularExpressionPattern(
    std::optional<std::string> regularExpressionPattern) {
    setTextValue("regularExpressionPattern", std::move(regularExpressionPattern));
}
