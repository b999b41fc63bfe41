// orvo::KeychainSecretService: the keychain's key kept by the desktop's Secret Service (libsecret
// on the session bus) instead of in a file beside the items.
//
// The key of a keychain folder is one secret of the schema "org.orvo.Keychain" in the default
// collection, with the attribute "folder" holding the folder's path. available() tells whether a
// Secret Service answers: only while the session bus's address is set (nothing is started to find
// one); whether the service answered is found once per process. A child made by fork() without
// exec of a process that asked does without the service (libsecret's connection does not
// survive fork), so a keychain whose key the service keeps does not open in such a child. Every
// call is bounded: it is cancelled after kCallLimit, so a service that hangs (a locked collection
// waiting for a prompt nobody sees) costs a few seconds, never the process. Failures are false or
// empty results. Thread-safe.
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
