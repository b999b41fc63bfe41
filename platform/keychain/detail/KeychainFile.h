// orvo::KeychainFile: one locked session on the keychain's two files.
//
// The keychain's contents (bytes the caller encodes) live sealed (KeychainCipher) in "keychain.db"
// in the keychain folder. The key is kept by the Secret Service when one answers
// (KeychainSecretService.h), and "keychain.key" then holds only the text "secret-service\n";
// otherwise the key itself is in "keychain.key". Both files are mode 0600, the folder 0700. A key
// found in the file while a Secret Service answers moves there. The key file is made on first use
// and never removed, so it also serves as the lock: open() takes an exclusive flock(2) on it that
// the session holds until it is destroyed, and every process that reads, modifies and writes the
// contents goes through that lock. The contents file is written atomically (a whole new file
// renamed into place, sealed with a fresh nonce), so a failed write leaves the old one.
//
// A session belongs to one thread; callers serialise the sessions of one process themselves.
// Failures are false or empty results; nothing throws.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/core/Value.h"

namespace orvo {

class KeychainFile {
public:
    explicit KeychainFile(std::filesystem::path folder);
    KeychainFile(const KeychainFile&) = delete;
    KeychainFile& operator=(const KeychainFile&) = delete;
    ~KeychainFile();

    // Makes the folder when missing, opens and locks the key file and reads or makes the key.
    bool open();
    // The stored contents, empty when the contents file does not exist yet; none when it cannot
    // be read or opened with the key.
    std::optional<Data> readContents() const;
    bool writeContents(const Data& contents) const;

private:
    bool prepareFolder() const;
    bool openKeyFile();
    bool loadOrMakeKey();
    void moveKeyToSecretService() const;

    std::filesystem::path folder_;
    int keyDescriptor_ = -1;
    Data key_;
};

}  // namespace orvo
