/*
 * Turns a follow-up object from the portal into a stored follow-up with its responses and file
 * matchers linked. followupWithJSONObject() first builds the related objects through the two
 * helpers, then finds or makes the follow-up by its identifier and overwrites its attributes and
 * both relationships. The file requirements come from a builder the caller passes in, while
 * responses are built by their own class. Type codes are unsigned for callers but kept in a signed
 * attribute, so the accessors convert in both directions.
 */
#include "model/entities/QVKFeedbackFollowup.h"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/entities/QVKFeedbackFollowupResponse.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"
#include "platform/core/StringFormat.h"

namespace {

// Keeps the order of the JSON list, since the relationship it feeds is ordered; a response that
// could not be built is left out without stopping the rest.
std::vector<std::shared_ptr<QVKFeedbackFollowupResponse>> responsesOf(
    const orvo::Value* list, orvo::store::ObjectContext& context) {
    std::vector<std::shared_ptr<QVKFeedbackFollowupResponse>> responses;
    for (const orvo::Value* element : QVKJSONObjectsOf(list)) {
        if (auto response =
                QVKFeedbackFollowupResponse::responseWithJSONObject(*element, context)) {
            responses.push_back(std::move(response));
        }
    }
    return responses;
}

// Gives a set because "fileMatchers" is an unordered relationship in the model; an element for
// which the builder returns null adds nothing.
QVKObjectSet<QVKFileRequirement> fileMatchersOf(const orvo::Value* list,
                                                const QVKFileRequirementBuilder& fileRequirement) {
    QVKObjectSet<QVKFileRequirement> matchers;
    for (const orvo::Value* element : QVKJSONObjectsOf(list)) {
        if (auto matcher = fileRequirement(*element)) {
            matchers.insert(std::move(matcher));
        }
    }
    return matchers;
}

}  // namespace

std::uint64_t QVKFeedbackFollowup::type() {
    // A follow-up whose type was never set reads as 0, the same code as "unsolicited".
    return static_cast<std::uint64_t>(integerValue("type").value_or(0));
}

void QVKFeedbackFollowup::setType(std::uint64_t type) {
    // The attribute is a signed 64-bit integer: the unknown type 18446744073709551615 is stored as
    // -1, and type() casts it back to the same value.
    setIntegerValue("type", static_cast<std::int64_t>(type));
}

bool QVKFeedbackFollowup::isComplete() {
    return boolValue("complete");
}

void QVKFeedbackFollowup::setComplete(bool complete) {
    setBoolValue("complete", complete);
}

std::optional<std::string> QVKFeedbackFollowup::displayText() {
    return textValue("displayText");
}

void QVKFeedbackFollowup::setDisplayText(std::optional<std::string> displayText) {
    setTextValue("displayText", std::move(displayText));
}

std::optional<orvo::Date> QVKFeedbackFollowup::createdAt() {
    return dateValue("createdAt");
}

void QVKFeedbackFollowup::setCreatedAt(std::optional<orvo::Date> createdAt) {
    setDateValue("createdAt", createdAt);
}

std::vector<std::shared_ptr<QVKFeedbackFollowupResponse>>
QVKFeedbackFollowup::feedbackFollowupResponses() {
    return typedOrderedObjects<QVKFeedbackFollowupResponse>("feedbackFollowupResponses");
}

void QVKFeedbackFollowup::setFeedbackFollowupResponses(
    const std::vector<std::shared_ptr<QVKFeedbackFollowupResponse>>& feedbackFollowupResponses) {
    setTypedOrderedObjects("feedbackFollowupResponses", feedbackFollowupResponses);
}

QVKObjectSet<QVKFileRequirement> QVKFeedbackFollowup::fileMatchers() {
    return typedObjects<QVKFileRequirement>("fileMatchers");
}

void QVKFeedbackFollowup::setFileMatchers(const QVKObjectSet<QVKFileRequirement>& fileMatchers) {
    setTypedObjects("fileMatchers", fileMatchers);
}

std::uint64_t QVKFeedbackFollowup::followupTypeFromString(const orvo::Value* text) {
    // Never destroyed: queue threads may still read it while the process exits.
    static const auto& kTypes = *new const std::unordered_map<std::string, std::uint64_t>{
        {"unsolicited", 0}, {"ping", 1},     {"required_files", 2},
        {"info", 3},        {"validate", 4}, {"FYI", 5},
    };
    // A null pointer and a value without text both leave name null and end at the same fallback as
    // an unlisted name; "fyi" gets it too, as the match is case-sensitive.
    const std::string* name = text != nullptr ? text->text() : nullptr;
    const auto found = name != nullptr ? kTypes.find(*name) : kTypes.end();
    return found != kTypes.end() ? found->second : std::numeric_limits<std::uint64_t>::max();
}

std::optional<orvo::Date> QVKFeedbackFollowup::respondedToAt() {
    // List order decides, not the date: with responses dated none, day 5 and day 3, the result is
    // day 5.
    for (const auto& response : feedbackFollowupResponses()) {
        if (auto date = response->createdAt()) {
            return date;
        }
    }
    return std::nullopt;
}

std::string QVKFeedbackFollowup::description() {
    return orvo::formatString("<%@:%p ID:%lld>", "QVKFeedbackFollowup",
                              static_cast<const void*>(this), ID());
}

std::shared_ptr<QVKFeedbackFollowup> QVKFeedbackFollowup::followupWithJSONObject(
    const orvo::Value& object, orvo::store::ObjectContext& context,
    const QVKFileRequirementBuilder& fileRequirement) {
    const auto responses = responsesOf(object.find("feedback_followup_responses"), context);
    const auto matchers = fileMatchersOf(object.find("file_matchers"), fileRequirement);
    const std::optional<std::int64_t> remoteID = QVKJSONIdentifierValue(object.find("id"));
    if (!remoteID) {
        return nullptr;  // refused: no two objects may share a clipped identifier
    }
    auto followup = std::dynamic_pointer_cast<QVKFeedbackFollowup>(
        QVKConvenience(context).feedbackObjectWithEntityName("FeedbackFollowup", *remoteID, true));
    if (followup == nullptr) {
        return nullptr;
    }
    followup->setType(followupTypeFromString(object.find("ff_type")));
    followup->setComplete(QVKJSONTruthValue(QVKJSONValueOrNil(object.find("is_complete"))));
    followup->setDisplayText(QVKJSONText(object.find("display_text")));
    // Replaces the whole list, so a repeated import drops links to responses the portal no longer
    // sends; the model pairs it with each response's "followup", which the response import does
    // not set.
    followup->setFeedbackFollowupResponses(responses);
    followup->setFileMatchers(matchers);
    followup->setCreatedAt(QVKJSONDateFromString(object.find("created_at")));
    return followup;
}
