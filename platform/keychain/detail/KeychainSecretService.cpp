/*
 * Keeps the key of a keychain folder in libsecret as hexadecimal text and reads it back, blocking
 * the caller while a helper thread watches the time. Lookup and store first ask whether a service
 * answers, which is probed once and remembered, then make a synchronous call with the cancellable
 * of a Deadline on the stack. A store ends with a lookup, so true means that the same bytes came
 * back. GLib errors are freed here and become false or an empty result.
 */
#include "platform/keychain/detail/KeychainSecretService.h"

#include <libsecret/secret.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

constexpr const char* kLabel = "Orvo keychain key";

const SecretSchema* schema() {
    static const SecretSchema* made = [] {
        auto* schema = new SecretSchema{};  // lives for the process
        schema->name = "org.orvo.Keychain";
        schema->flags = SECRET_SCHEMA_NONE;
        // The struct was made zeroed, so the next entry has a null name, which is where libsecret
        // stops reading attributes.
        schema->attributes[0] = {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }();
    return made;
}

// A cancellable that cancels itself once the call limit has passed.
class Deadline {
public:
    Deadline() : cancellable_(g_cancellable_new()), timer_([this] { wait(); }) {}
    ~Deadline() {
        {
            MutexLock lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        // Until it is joined the thread may still be cancelling, so the reference is dropped only
        // after this.
        timer_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

private:
    void wait() {
        MutexLock lock(mutex_);
        // The predicate is tested before the first sleep, so a done_ set before this thread got
        // the mutex is not missed. False means the limit passed with done_ still unset.
        if (!wake_.wait_for(lock.native(), KeychainSecretService::kCallLimit,
                            [this]() ORVO_REQUIRES(mutex_) { return done_; })) {
            g_cancellable_cancel(cancellable_);
        }
    }

    GCancellable* cancellable_;
    Mutex mutex_;
    std::condition_variable wake_;
    bool done_ ORVO_GUARDED_BY(mutex_) = false;
    // Declared last, because the thread starts at once and uses the members above.
    std::thread timer_;
};

bool succeeded(GError* error) {
    if (error == nullptr) {
        return true;
    }
    g_error_free(error);
    return false;
}

// libsecret takes the secret as a null-terminated string, which raw key bytes could cut short.
// Byte 0xa7 becomes "a7".
std::string hex(const Data& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

// Takes the lower-case digits hex() writes; an odd length or any other character gives no key. For
// "a7", 10 << 4 | 7 is 167.
std::optional<Data> fromHex(std::string_view text) {
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    Data bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

bool busAddressSet() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus != nullptr && *bus != '\0';
}

bool probe() {
    Deadline deadline;
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error);
    if (service != nullptr) {
        g_object_unref(service);
    }
    // succeeded() stands first so that an error is freed whatever the service pointer is.
    return succeeded(error) && service != nullptr;
}

}  // namespace

bool KeychainSecretService::available() {
    // The bus connection libsecret keeps does not survive fork(): a child of the process that
    // made it does without the service rather than wait on a dead connection.
    static const pid_t prober = ::getpid();
    // Concurrent first callers wait here for one probe. The address is tested again on each call,
    // so unsetting it later turns the service off, but setting it later does not turn it on.
    static const bool answers = busAddressSet() && probe();
    return answers && busAddressSet() && ::getpid() == prober;
}

std::optional<Data> KeychainSecretService::lookup(const std::string& folder) {
    if (!available()) {
        return std::nullopt;
    }
    Deadline deadline;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), deadline.cancellable(), &error, "folder",
                                                folder.c_str(), nullptr);
    std::optional<Data> key = secret != nullptr ? fromHex(secret) : std::nullopt;
    if (secret != nullptr) {
        secret_password_free(secret);
    }
    // A key that was never stored is a null secret without an error, so it ends as an empty result
    // too. The length is left to the caller to check.
    return succeeded(error) ? key : std::nullopt;
}

bool KeychainSecretService::store(const std::string& folder, const Data& key) {
    if (!available()) {
        return false;
    }
    Deadline deadline;
    GError* error = nullptr;
    const std::string text = hex(key);
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                                       text.c_str(), deadline.cancellable(), &error,
                                                       "folder", folder.c_str(), nullptr);
    // The lookup runs under a Deadline of its own, so a store can take two call limits.
    return succeeded(error) && stored && lookup(folder) == key;
}

}  // namespace orvo
