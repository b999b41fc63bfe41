/*
 * Reads, writes and deletes keychain items through a query built in steps: serviceName gives the
 * service, _basicParameters adds the item class and _queryForParticipantID the account. Fetch,
 * store and the single clear use the full query, while the clear of all tokens stops at the basic
 * parameters and so matches whatever the account. An empty query ends an operation before the
 * keychain is touched.
 */
#include "sync/QVKDeviceToken.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/keychain/Keychain.h"

namespace {

constexpr const char* kLabelKey = "QVK_KEYCHAIN_LABEL";
// The account of a missing participant id: the portal's ids are numbers or plain identifiers,
// never a text with blanks and angle brackets.
constexpr const char* kMissingParticipantAccount = "<no participant id>";

std::optional<std::string> serviceName() {
    const auto base = QVKSharedConstants::marlowenURL();
    auto host = base ? base->host() : std::nullopt;
    if (!host || host->empty()) {
        return std::nullopt;
    }
    // Hosts that differ in case alone must name the same service, or a stored token would not be
    // found again. The parameter is an unsigned char because std::tolower is undefined for
    // negative values other than EOF.
    std::transform(host->begin(), host->end(), host->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

std::string accountText(const orvo::Value& participantID) {
    // A null id maps to the fixed account on storing and fetching alike, so a token stored without
    // an id is found again without one.
    return participantID.isNull() ? kMissingParticipantAccount
                                  : orvo::formatString("%@", participantID);
}

std::string labelText() {
    return orvo::Bundle::main()->localizedString(kLabelKey, "", "");
}

orvo::Data utf8Bytes(const std::string& text) {
    return orvo::Data(text.begin(), text.end());
}

// The bytes as text when they are well-formed UTF-8 (checked by the C library's converter).
std::optional<std::string> decodedUTF8(const orvo::Data& bytes) {
    iconv_t converter = ::iconv_open("UTF-32LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string input(bytes.begin(), bytes.end());
    // UTF-8 spends at least one byte on a code point and UTF-32 exactly four, so four times the
    // input is enough: a single two-byte character gets eight bytes and uses four. Naming the byte
    // order in UTF-32LE keeps a byte order mark from taking extra room.
    std::string output(input.size() * 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const bool converted =
        ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
        inLeft == 0;
    ::iconv_close(converter);
    // The converted text is thrown away: the conversion serves as a check, and the input bytes are
    // what is returned. A malformed or cut-off sequence makes iconv return -1, which gives an
    // empty result.
    return converted ? std::optional(std::move(input)) : std::nullopt;
}

}  // namespace

std::optional<orvo::Dictionary> QVKDeviceToken::_basicParameters() {
    const auto service = serviceName();
    if (!service) {
        QVK_LOG_WARN("The portal URL has no host; device tokens are out of reach");
        return std::nullopt;
    }
    return orvo::Dictionary{{orvo::kKeychainClass, orvo::kKeychainClassGenericPassword},
                            {orvo::kKeychainService, *service}};
}

std::optional<orvo::Dictionary> QVKDeviceToken::_queryForParticipantID(
    const orvo::Value& participantID) {
    auto query = _basicParameters();
    if (query) {
        query->insert_or_assign(orvo::kKeychainAccount, accountText(participantID));
    }
    return query;
}

std::optional<std::string> QVKDeviceToken::fetchDeviceTokenForParticipantID(
    const orvo::Value& participantID) {
    auto query = _queryForParticipantID(participantID);
    if (!query) {
        return std::nullopt;
    }
    query->insert_or_assign(orvo::kKeychainReturnData, true);
    orvo::Value result;
    const orvo::KeychainStatus status = orvo::Keychain().search(*query, &result);
    if (status != orvo::kKeychainSuccess || !result.data()) {
        return std::nullopt;
    }
    return decodedUTF8(*result.data());
}

void QVKDeviceToken::setDeviceToken(const std::string& token, const orvo::Value& participantID) {
    const auto query = _queryForParticipantID(participantID);
    if (!query) {
        return;
    }
    const orvo::Keychain keychain;
    // This search asks for no data, just whether the item exists. Its status picks the next step:
    // not found adds, success updates, and another status goes straight to the log below with
    // nothing written.
    orvo::KeychainStatus status = keychain.search(*query);
    if (status == orvo::kKeychainItemNotFound) {
        orvo::Dictionary item = *query;
        item.insert_or_assign(orvo::kKeychainLabel, labelText());
        item.insert_or_assign(orvo::kKeychainValueData, utf8Bytes(token));
        status = keychain.add(item);
    } else if (status == orvo::kKeychainSuccess) {
        // The query selects the item and the second dictionary holds what changes, so the label
        // from the first add stays.
        status = keychain.update(*query, {{orvo::kKeychainValueData, utf8Bytes(token)}});
    }
    if (status != orvo::kKeychainSuccess) {
        QVK_LOG_ERROR("Could not store the device token of participant %@: keychain status %d",
                      accountText(participantID), status);
    }
}

void QVKDeviceToken::clearDeviceTokenForParticipantID(const orvo::Value& participantID) {
    if (const auto query = _queryForParticipantID(participantID)) {
        orvo::Keychain().remove(*query);
    }
}

void QVKDeviceToken::clearAllDeviceTokens() {
    if (const auto parameters = _basicParameters()) {
        orvo::Keychain().remove(*parameters);
    }
}
