#include "platform/keychain/detail/KeychainFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/core/Files.h"
#include "platform/keychain/KeychainCipher.h"
#include "platform/keychain/detail/KeychainSecretService.h"

namespace orvo {
namespace {

constexpr const char* kContentsFileName = "keychain.db";
constexpr const char* kKeyFileName = "keychain.key";
constexpr mode_t kFileMode = 0600;
// What the key file holds once the key is kept by the Secret Service.
constexpr std::string_view kInSecretServiceMarker = "secret-service\n";
constexpr mode_t kFolderMode = 0700;

bool lockExclusively(int descriptor) {
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Narrows the file to owner read and write when anything else has crept in.
bool keepPrivate(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return false;
    }
    return (status.st_mode & 07777) == kFileMode || ::fchmod(descriptor, kFileMode) == 0;
}

bool keepPrivate(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool kept = keepPrivate(descriptor);
    ::close(descriptor);
    return kept;
}

// An empty file with mode 0600, so that the atomic write that replaces it keeps that mode.
bool createPrivateFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

std::optional<Data> readWhole(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    Data bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// Replaces the file's bytes with `bytes` (the file is shortened to them).
bool writeWhole(int descriptor, const Data& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return ::ftruncate(descriptor, static_cast<off_t>(bytes.size())) == 0 &&
           ::fsync(descriptor) == 0;
}

}  // namespace

KeychainFile::KeychainFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

KeychainFile::~KeychainFile() {
    if (keyDescriptor_ >= 0) {
        ::close(keyDescriptor_);  // also releases the lock
    }
}

bool KeychainFile::open() {
    return prepareFolder() && openKeyFile() && loadOrMakeKey();
}

bool KeychainFile::prepareFolder() const {
    return Files::createDirectory(folder_).ok() && ::chmod(folder_.c_str(), kFolderMode) == 0;
}

bool KeychainFile::openKeyFile() {
    const std::filesystem::path path = folder_ / kKeyFileName;
    keyDescriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    return keyDescriptor_ >= 0 && lockExclusively(keyDescriptor_) && keepPrivate(keyDescriptor_);
}

bool KeychainFile::loadOrMakeKey() {
    auto stored = readWhole(keyDescriptor_);
    if (!stored) {
        return false;
    }
    const Data marker(kInSecretServiceMarker.begin(), kInSecretServiceMarker.end());
    if (*stored == marker) {
        auto kept = KeychainSecretService::lookup(folder_.string());
        if (!kept || kept->size() != KeychainCipher::kKeySize) {
            return false;  // the service is away or locked: the items wait for it
        }
        key_ = std::move(*kept);
        return true;
    }
    if (stored->size() == KeychainCipher::kKeySize) {
        key_ = std::move(*stored);
        moveKeyToSecretService();
        return true;
    }
    if (!stored->empty()) {
        // A damaged key file is never replaced, or the stored items would be lost; a move to the
        // Secret Service that ended half-way left the key there.
        auto kept = KeychainSecretService::lookup(folder_.string());
        if (!kept || kept->size() != KeychainCipher::kKeySize) {
            return false;
        }
        key_ = std::move(*kept);
        return writeWhole(keyDescriptor_, marker);
    }
    auto fresh = KeychainCipher::makeKey();
    if (!fresh) {
        return false;
    }
    key_ = std::move(*fresh);
    if (KeychainSecretService::store(folder_.string(), key_)) {
        return writeWhole(keyDescriptor_, marker);
    }
    return writeWhole(keyDescriptor_, key_);
}

// The key file's key goes to the Secret Service when one answers; the file keeps only the marker.
// Only a key that opens the stored contents moves: a wrong key is left in its file for repair.
void KeychainFile::moveKeyToSecretService() const {
    if (!readContents() || !KeychainSecretService::store(folder_.string(), key_)) {
        return;  // no service (or it refused): the key stays in its 0600 file
    }
    const Data marker(kInSecretServiceMarker.begin(), kInSecretServiceMarker.end());
    writeWhole(keyDescriptor_, marker);
}

std::optional<Data> KeychainFile::readContents() const {
    const std::filesystem::path path = folder_ / kContentsFileName;
    if (!Files::exists(path)) {
        return Data{};
    }
    auto sealed = Files::read(path);
    if (!sealed) {
        return std::nullopt;
    }
    if (sealed->empty()) {
        return Data{};  // made ahead of a first write that did not finish
    }
    return KeychainCipher::open(key_, *sealed);
}

bool KeychainFile::writeContents(const Data& contents) const {
    const std::filesystem::path path = folder_ / kContentsFileName;
    auto sealed = KeychainCipher::seal(key_, contents);
    if (!sealed) {
        return false;
    }
    if (!Files::exists(path) && !createPrivateFile(path)) {
        return false;
    }
    return Files::writeAtomically(path, *sealed).ok() && keepPrivate(path);
}

}  // namespace orvo
