/*
 * Builds one response of a follow-up from portal JSON and answers whether it records a validation.
 * responseWithJSONObject() finds or makes the object by its identifier and overwrites its date,
 * type, role and text; the link to the follow-up is left to the follow-up's own import. The
 * validation checks read the stored role and text, so they mean something only after those have
 * been written.
 */
#include "model/entities/QVKFeedbackFollowupResponse.h"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/entities/QVKFeedbackFollowup.h"
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"

std::uint64_t QVKFeedbackFollowupResponse::type() {
    // An unset type reads as 0, which is also the code of "file_name".
    return static_cast<std::uint64_t>(integerValue("type").value_or(0));
}

void QVKFeedbackFollowupResponse::setType(std::uint64_t type) {
    // The largest unsigned value, used for an unknown type, goes into the signed attribute as -1
    // and comes back unchanged through type().
    setIntegerValue("type", static_cast<std::int64_t>(type));
}

std::optional<std::string> QVKFeedbackFollowupResponse::text() {
    return textValue("text");
}

void QVKFeedbackFollowupResponse::setText(std::optional<std::string> text) {
    setTextValue("text", std::move(text));
}

std::optional<orvo::Date> QVKFeedbackFollowupResponse::createdAt() {
    return dateValue("createdAt");
}

void QVKFeedbackFollowupResponse::setCreatedAt(std::optional<orvo::Date> createdAt) {
    setDateValue("createdAt", createdAt);
}

std::optional<std::string> QVKFeedbackFollowupResponse::role() {
    return textValue("role");
}

void QVKFeedbackFollowupResponse::setRole(std::optional<std::string> role) {
    setTextValue("role", std::move(role));
}

std::shared_ptr<QVKFeedbackFollowup> QVKFeedbackFollowupResponse::followup() {
    return typedObject<QVKFeedbackFollowup>("followup");
}

void QVKFeedbackFollowupResponse::setFollowup(
    const std::shared_ptr<QVKFeedbackFollowup>& followup) {
    setObject("followup", followup);
}

std::uint64_t QVKFeedbackFollowupResponse::followupResponseTypeFromString(const orvo::Value* text) {
    // Never destroyed: queue threads may still read it while the process exits.
    static const auto& kTypes = *new const std::unordered_map<std::string, std::uint64_t>{
        {"file_name", 0},
        {"text", 1},
    };
    // Without a string to look up, the search is skipped and the result is the same as for an
    // unlisted name.
    const std::string* name = text != nullptr ? text->text() : nullptr;
    const auto found = name != nullptr ? kTypes.find(*name) : kTypes.end();
    return found != kTypes.end() ? found->second : std::numeric_limits<std::uint64_t>::max();
}

bool QVKFeedbackFollowupResponse::isValidationResponse() {
    // An unset role compares unequal to the literal, so no separate check for absence is needed.
    return role() == ":is_validated";
}

bool QVKFeedbackFollowupResponse::isValidated() {
    // False has two meanings: not a validation response, or one whose text differs, such as "True"
    // or none; isValidationResponse() tells them apart.
    return isValidationResponse() && text() == "true";
}

std::shared_ptr<QVKFeedbackFollowupResponse> QVKFeedbackFollowupResponse::responseWithJSONObject(
    const orvo::Value& object, orvo::store::ObjectContext& context) {
    const std::optional<std::int64_t> remoteID = QVKJSONIdentifierValue(object.find("id"));
    if (!remoteID) {
        return nullptr;  // refused: no two objects may share a clipped identifier
    }
    auto response = std::dynamic_pointer_cast<QVKFeedbackFollowupResponse>(
        QVKConvenience(context).feedbackObjectWithEntityName("FeedbackFollowupResponse", *remoteID,
                                                             true));
    if (response == nullptr) {
        return nullptr;
    }
    response->setCreatedAt(QVKJSONDateFromString(object.find("created_at")));
    response->setType(followupResponseTypeFromString(object.find("ffr_type")));
    response->setRole(QVKJSONText(object.find("tat")));
    response->setText(QVKJSONText(object.find("text")));
    return response;
}
