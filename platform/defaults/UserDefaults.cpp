#include "platform/defaults/UserDefaults.h"

#include <cerrno>
#include <map>

#include "platform/core/Bundle.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/core/TextValues.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

struct Registry {
    Mutex mutex;
    std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> instances
        ORVO_GUARDED_BY(mutex);
    Dictionary registered ORVO_GUARDED_BY(mutex);
};

Registry& registry() {
    static Registry* instance = new Registry();  // outlives every static destructor
    return *instance;
}

std::shared_ptr<UserDefaults> instanceFor(const std::string& domain) {
    auto& r = registry();
    MutexLock lock(r.mutex);
    auto& slot = r.instances[domain];
    if (!slot) {
        slot = std::make_shared<UserDefaults>(domain);
    }
    return slot;
}

std::optional<Value> registeredValue(std::string_view key) {
    auto& r = registry();
    MutexLock lock(r.mutex);
    if (const auto it = r.registered.find(key); it != r.registered.end()) {
        return it->second;
    }
    return std::nullopt;
}

Dictionary loadDomain(const std::string& path) {
    const auto bytes = Files::read(path);
    if (!bytes) {
        return {};
    }
    auto value = PropertyList::parse(*bytes);
    if (!value || !value->dictionary()) {
        return {};
    }
    return std::move(*value->dictionary());
}

}  // namespace

UserDefaults::UserDefaults(std::string domain)
    : domain_(std::move(domain)), stored_(loadDomain(filePath())) {}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    const std::string identifier = Bundle::main()->identifier();
    return instanceFor(identifier.empty() ? program_invocation_short_name : identifier);
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& suiteName) {
    return instanceFor(suiteName);
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    auto& r = registry();
    MutexLock lock(r.mutex);
    for (const auto& [key, value] : defaults) {
        r.registered.insert_or_assign(key, value);
    }
}

void UserDefaults::resetForTesting() {
    auto& r = registry();
    MutexLock lock(r.mutex);
    r.instances.clear();
    r.registered.clear();
}

std::string UserDefaults::filePath() const {
    return DeviceRoot::path("/var/mobile/Library/Preferences/" + domain_ + ".plist");
}

std::optional<Value> UserDefaults::object(std::string_view key) const {
    {
        MutexLock lock(mutex_);
        if (const auto it = stored_.find(key); it != stored_.end()) {
            return it->second;
        }
    }
    return registeredValue(key);
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* text = value->text()) {
        return *text;
    }
    if (value->isNumber()) {
        return value->description();
    }
    return std::nullopt;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return 0;
    }
    if (const auto* text = value->text()) {
        return textIntegerValue(*text);
    }
    return value->asInteger().value_or(0);
}

double UserDefaults::real(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return 0;
    }
    if (const auto* text = value->text()) {
        return textRealValue(*text);
    }
    return value->asReal().value_or(0);
}

bool UserDefaults::boolean(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return false;
    }
    if (const auto* text = value->text()) {
        return textBoolValue(*text);
    }
    return value->asBool().value_or(false);
}

Status UserDefaults::set(std::string_view key, Value value) {
    MutexLock lock(mutex_);
    if (value.isNull()) {
        stored_.erase(std::string(key));
    } else {
        stored_.insert_or_assign(std::string(key), std::move(value));
    }
    return persistLocked();
}

Status UserDefaults::remove(std::string_view key) {
    return set(key, Value());
}

Status UserDefaults::persistLocked() const {
    const std::filesystem::path path = filePath();
    if (Status created = Files::createDirectory(path.parent_path()); !created.ok()) {
        return created;
    }
    const auto bytes = PropertyList::write(Value(stored_), PropertyList::Format::Binary);
    if (!bytes) {
        return bytes.error();
    }
    return Files::writeAtomically(path, *bytes);
}

}  // namespace orvo
