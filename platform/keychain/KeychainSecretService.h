// orvo::KeychainSecretService: the keychain's key kept by the desktop's Secret Service (libsecret
// on the session bus) instead of in a file beside the items.
//
// The key of a keychain folder is one secret of the schema "org.orvo.Keychain" in the default
// collection, with the attribute "folder" holding the folder's path. available() tells whether a
// Secret Service answers: only when the session bus's address is set (nothing is started to find
// one), and the answer is kept for the process. Every call is bounded: it is cancelled after
// kCallLimit, so a service that hangs (a locked collection waiting for a prompt nobody sees)
// costs a few seconds, never the process. Failures are false or empty results. Thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace orvo {

class KeychainSecretService {
public:
    static constexpr std::chrono::seconds kCallLimit{5};

    static bool available();
    static std::optional<Data> lookup(const std::string& folder);
    static bool store(const std::string& folder, const Data& key);
};

}  // namespace orvo
