/*
 * Turns the entries of a failed portal reply into errors, and packs errors into user-info values
 * and back. Input of the wrong form gives false, nothing or an empty list, so callers need no
 * checks of their own before asking.
 */
#include "sync/QVKPortalError.h"

#include "model/import/QVKJSON.h"

bool QVKResponseHasErrorsArray(const orvo::Value* object) {
    if (object == nullptr || !object->isDictionary()) {
        return false;
    }
    const orvo::Value* errors = QVKJSONValueOrNil(object->find("errors"));
    return errors != nullptr && errors->isArray();
}

std::optional<orvo::Error> QVKErrorFromPortalErrorJSON(const orvo::Value& entry) {
    if (!entry.isDictionary()) {
        return std::nullopt;
    }
    const orvo::Value* code = QVKJSONValueOrNil(entry.find("code"));
    const orvo::Value* message = QVKJSONValueOrNil(entry.find("message"));
    // Only the code's type decides here: {"code": 28, "message": 5} still gives error 28, with ""
    // as its message.
    if (code == nullptr || message == nullptr || !code->isNumber()) {
        return std::nullopt;
    }
    return orvo::Error{
        QVKAppErrorDomain,
        code->asInteger().value_or(0),
        {{QVKPortalErrorMessageKey, message->isText() ? *message : orvo::Value("")}}};
}

// The three keys must match those QVKErrorFromValue() reads, or a packed error is lost on the way
// back.
orvo::Value QVKValueFromError(const orvo::Error& error) {
    return orvo::Dictionary{
        {"domain", error.domain}, {"code", error.code}, {"userInfo", error.userInfo}};
}

std::optional<orvo::Error> QVKErrorFromValue(const orvo::Value& value) {
    const orvo::Value* domain = value.find("domain");
    const orvo::Value* code = value.find("code");
    const orvo::Value* userInfo = value.find("userInfo");
    if (domain == nullptr || !domain->isText() || code == nullptr || !code->isNumber() ||
        userInfo == nullptr || !userInfo->isDictionary()) {
        return std::nullopt;
    }
    return orvo::Error{*domain->text(), code->asInteger().value_or(0), *userInfo->dictionary()};
}

// The error's domain is not looked at. Entries that do not convert are skipped, so the result can
// be shorter than the stored list.
std::vector<orvo::Error> QVKPortalErrorsOfError(const orvo::Error& error) {
    std::vector<orvo::Error> errors;
    const auto list = error.userInfo.find(QVKFenlowErrorsKey);
    if (list == error.userInfo.end() || !list->second.isArray()) {
        return errors;
    }
    for (const auto& entry : *list->second.array()) {
        if (auto portalError = QVKErrorFromValue(entry)) {
            errors.push_back(std::move(*portalError));
        }
    }
    return errors;
}
