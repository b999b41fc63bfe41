/*
 * Renders an error as text and keeps a nested error inside the user info. setUnderlyingError() and
 * underlyingError() are the two ends of one encoding: the nested error is flattened into a
 * dictionary, and its own user info goes along, so a chain of errors survives the round trip.
 */
#include "platform/core/Error.h"

namespace orvo {

std::string Error::description() const {
    std::string out = "Error Domain=" + domain + " Code=" + std::to_string(code);
    if (!userInfo.empty()) {
        out += " UserInfo=" + Value(userInfo).description();
    }
    return out;
}

std::string Error::localizedDescription() const {
    const auto found = userInfo.find(kLocalizedDescriptionKey);
    // A value that is not text gives null and, like an empty text, falls back to description().
    const std::string* text = found != userInfo.end() ? found->second.text() : nullptr;
    return text != nullptr && !text->empty() ? *text : description();
}

std::optional<Error> Error::underlyingError() const {
    const auto found = userInfo.find(kUnderlyingErrorKey);
    const Dictionary* fields = found != userInfo.end() ? found->second.dictionary() : nullptr;
    // With no dictionary this is only a placeholder; the test below checks fields first and never
    // compares it.
    const auto domainValue = fields ? fields->find("domain") : Dictionary::const_iterator();
    if (!fields || domainValue == fields->end() || !domainValue->second.text()) {
        return std::nullopt;
    }
    Error underlying{*domainValue->second.text(), 0, {}};
    if (const auto code = fields->find("code"); code != fields->end()) {
        // Only the domain is required: a missing or non-integer code reads as 0.
        underlying.code = code->second.asInteger().value_or(0);
    }
    if (const auto info = fields->find("userInfo");
        info != fields->end() && info->second.dictionary()) {
        underlying.userInfo = *info->second.dictionary();
    }
    return underlying;
}

void Error::setUnderlyingError(const Error& underlying) {
    userInfo[kUnderlyingErrorKey] = Dictionary{
        {"domain", Value(underlying.domain)},
        {"code", Value(static_cast<long long>(underlying.code))},
        {"userInfo", Value(underlying.userInfo)},
    };
}

}  // namespace orvo
