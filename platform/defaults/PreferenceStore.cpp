#include "platform/defaults/PreferenceStore.h"

#include <filesystem>
#include <map>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/defaults/UserAccounts.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

constexpr std::string_view kPreferencesFolder = "Library/Preferences/";

// One preference file as kept in memory.
struct KeptFile {
    Dictionary values;
    std::map<std::string, std::optional<Value>, std::less<>> pending;  // empty value: removed
};

struct KeptFiles {
    Mutex mutex;
    std::map<std::string, KeptFile, std::less<>> byPath ORVO_GUARDED_BY(mutex);
};

KeptFiles& kept() {
    static KeptFiles* instance = new KeptFiles();  // outlives every static destructor
    return *instance;
}

Dictionary readDictionary(const std::string& path) {
    auto bytes = Files::read(path);
    auto value = PropertyList::parse(bytes ? *bytes : Data());  // no file, no property list
    if (!value || !value->dictionary()) {
        return {};
    }
    return std::move(*value->dictionary());
}

std::optional<std::string> homeOf(const PreferenceStore::User& user) {
    if (user.kind == PreferenceStore::User::Kind::Current) {
        return UserAccounts::currentHomeDirectory();
    }
    return UserAccounts::homeDirectory(user.name);
}

std::string fileName(std::string_view domain, const PreferenceStore::Host& host) {
    std::string name(domain);
    if (host.kind == PreferenceStore::Host::Kind::Named) {
        name += "." + host.name;
    }
    return name + ".plist";
}

// The kept file of the address, read on first use.
KeptFile& keptFile(const std::string& path) ORVO_REQUIRES(kept().mutex) {
    auto& files = kept().byPath;
    auto it = files.find(path);
    if (it == files.end()) {
        it = files.emplace(path, KeptFile{readDictionary(path), {}}).first;
    }
    return it->second;
}

void apply(Dictionary& values, const std::string& key, const std::optional<Value>& value) {
    if (value) {
        values.insert_or_assign(key, *value);
    } else {
        values.erase(key);
    }
}

bool write(const std::string& path, const Dictionary& values) {
    if (!Files::createDirectory(std::filesystem::path(path).parent_path()).ok()) {
        return false;
    }
    const auto bytes = PropertyList::write(Value(values), PropertyList::Format::Binary);
    return bytes && Files::writeAtomically(path, *bytes).ok();
}

}  // namespace

std::optional<std::string> PreferenceStore::filePath(std::string_view domain, const User& user,
                                                     const Host& host) {
    if (domain.starts_with('/')) {
        return std::string(domain) + ".plist";
    }
    if (user.kind == User::Kind::Any) {
        const std::string_view folder = host.kind == Host::Kind::Any ? "/Network/" : "/";
        return DeviceRoot::path(std::string(folder) + std::string(kPreferencesFolder) +
                                std::string(domain) + ".plist");
    }
    const auto home = homeOf(user);
    if (!home) {
        return std::nullopt;
    }
    std::string path = *home + "/" + std::string(kPreferencesFolder);
    if (host.kind != Host::Kind::Any) {
        path += "ByHost/";
    }
    return path + fileName(domain, host);
}

std::optional<Value> PreferenceStore::value(std::string_view key, std::string_view domain,
                                            const User& user, const Host& host) {
    const auto path = filePath(domain, user, host);
    if (!path) {
        return std::nullopt;
    }
    MutexLock lock(kept().mutex);
    const Dictionary& values = keptFile(*path).values;
    if (const auto it = values.find(key); it != values.end()) {
        return it->second;
    }
    return std::nullopt;
}

void PreferenceStore::setValue(std::string_view key, std::optional<Value> value,
                               std::string_view domain, const User& user, const Host& host) {
    const auto path = filePath(domain, user, host);
    if (!path) {
        return;
    }
    MutexLock lock(kept().mutex);
    KeptFile& file = keptFile(*path);
    apply(file.values, std::string(key), value);
    file.pending.insert_or_assign(std::string(key), std::move(value));
}

bool PreferenceStore::synchronize(std::string_view domain, const User& user, const Host& host) {
    const auto path = filePath(domain, user, host);
    if (!path) {
        return false;
    }
    MutexLock lock(kept().mutex);
    KeptFile& file = keptFile(*path);
    Dictionary merged = readDictionary(*path);
    for (const auto& [key, value] : file.pending) {
        apply(merged, key, value);
    }
    if (!file.pending.empty() && !write(*path, merged)) {
        return false;
    }
    file.values = std::move(merged);
    file.pending.clear();
    return true;
}

void PreferenceStore::resetForTesting() {
    MutexLock lock(kept().mutex);
    kept().byPath.clear();
}

}  // namespace orvo
