// The portal device tokens in the keychain: one generic-password item per participant and
// environment, whose service is the lower-cased host of the environment's base URL
// (QVKSharedConstants::marlowenURL), whose account is the participant id's "%@" text (a fixed
// text for a missing id), whose label is the app's localised "QVK_KEYCHAIN_LABEL" and whose
// value data is the token in UTF-8. This class is the only code that touches these items.
//
// Items are found by class, service and account only. The label is written when an item is
// added but takes no part in any search, update or delete, so a change of the app's language
// (and with it of the label text) never hides a stored token from a fetch, a store or a clear.
//
// Class-level only and stateless; every operation is synchronous, may run on any thread (the
// keychain serialises its own work) and reports no error: a fetch that fails is an empty result,
// a store or clear that fails changes nothing. When the base URL has no host the items' service
// cannot be formed, and every operation finds and changes nothing. The token is a secret and is
// never logged.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Value.h"

class QVKDeviceToken {
public:
    QVKDeviceToken() = delete;

    // The attributes every item shares (class and service), read afresh on every call; empty
    // when the base URL has no host.
    static std::optional<orvo::Dictionary> _basicParameters();
    // The basic parameters plus the participant's account. A null Value is a missing id.
    static std::optional<orvo::Dictionary> _queryForParticipantID(const orvo::Value& participantID);

    // The participant's stored token; empty when there is none or its bytes are not UTF-8.
    static std::optional<std::string> fetchDeviceTokenForParticipantID(
        const orvo::Value& participantID);
    // Adds the participant's item, or replaces the value data of the one that exists.
    static void setDeviceToken(const std::string& token, const orvo::Value& participantID);
    static void clearDeviceTokenForParticipantID(const orvo::Value& participantID);
    // Deletes every item of this environment's service, whatever its account or label.
    static void clearAllDeviceTokens();
};
