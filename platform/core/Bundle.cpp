/*
 * Resolves information texts, resource files and translations inside one folder. The information
 * dictionary and each localisation table are read on first request and then kept, failures
 * included, so the same Bundle does not see later changes to them on disk; resource lookups go to
 * the disk every time. The main bundle is a shared pointer under a mutex of its own, created from
 * the environment when it is first asked for.
 */
#include "platform/core/Bundle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Locale.h"
#include "platform/core/PropertyList.h"
#include "platform/core/detail/LocalizationTable.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

constexpr const char* kDefaultTable = "Localizable";

Mutex gMainMutex;
std::shared_ptr<Bundle> gMain ORVO_GUARDED_BY(gMainMutex);

std::string mainBundleFolder() {
    if (const char* folder = std::getenv("ORVO_BUNDLE"); folder && *folder) {
        return folder;
    }
    std::error_code ignored;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ignored);
    std::filesystem::path folder = executable.parent_path();
    std::string program = executable.filename().string();
    // For /opt/app/bin/tool this gives /opt/app/share/tool. Without that folder the result is
    // /opt/app/bin/tool.bundle, which is not checked for existence.
    std::filesystem::path shared = (folder / ".." / "share" / program).lexically_normal();
    if (Files::isDirectory(shared)) {
        return shared.string();
    }
    return (folder / (program + ".bundle")).string();
}

Dictionary readInfo(const std::filesystem::path& folder) {
    Result<Data> bytes = Files::read(folder / "Info.plist");
    const Result<Value> info = PropertyList::parse(bytes ? *bytes : Data());  // none: no file
    // A list that cannot be parsed and one whose root is not a dictionary both give an empty
    // dictionary, so callers see absent keys and no error.
    return info && info->dictionary() ? *info->dictionary() : Dictionary();
}

// "fr_FR" gives "fr_FR", "fr", "en", "Base", without repeats.
std::vector<std::string> languageFolders(const std::string& localeId) {
    std::vector<std::string> languages;
    // Without a separator substr() takes the whole identifier, so "en" yields "en" and "Base" once
    // repeats are dropped. An empty identifier is skipped and leaves the same two.
    for (std::string language : {localeId, localeId.substr(0, localeId.find_first_of("_-")),
                                 std::string("en"), std::string("Base")}) {
        if (!language.empty() &&
            std::find(languages.begin(), languages.end(), language) == languages.end()) {
            languages.push_back(std::move(language));
        }
    }
    return languages;
}

}  // namespace

// Held by pointer, which lets the const members of Bundle fill it. One mutex covers both caches.
struct Bundle::Caches {
    Mutex mutex;
    std::optional<Dictionary> info ORVO_GUARDED_BY(mutex);  // read on first use
    // By relative file path; null for a table that is missing or invalid.
    std::map<std::string, std::shared_ptr<const LocalizationTable>, std::less<>> tables
        ORVO_GUARDED_BY(mutex);

    std::shared_ptr<const LocalizationTable> table(const std::string& folder,
                                                   const std::string& file) {
        // The lock is held across the file read, so two threads asking for the same new table read
        // it once; other lookups in this bundle wait meanwhile.
        MutexLock lock(mutex);
        auto found = tables.find(file);
        if (found != tables.end()) {
            return found->second;
        }
        Result<LocalizationTable> read =
            LocalizationTable::read(std::filesystem::path(folder) / file);
        auto loaded = read ? std::make_shared<const LocalizationTable>(std::move(*read)) : nullptr;
        // A null result is stored as well, so a language without the table costs one read attempt
        // and not one per lookup.
        tables.emplace(file, loaded);
        return loaded;
    }
};

Bundle::Bundle(std::string folderPath)
    : folderPath_(std::move(folderPath)), caches_(std::make_unique<Caches>()) {}

// Defined here because destroying the unique_ptr needs the complete Caches type.
Bundle::~Bundle() = default;

std::shared_ptr<Bundle> Bundle::main() {
    MutexLock lock(gMainMutex);
    // Test and creation share one lock, so concurrent first calls get the same bundle.
    if (!gMain) {
        gMain = std::make_shared<Bundle>(mainBundleFolder());
    }
    return gMain;
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
    MutexLock lock(gMainMutex);
    // Callers that already hold the previous bundle keep it alive through their own pointers.
    gMain = std::move(bundle);
}

std::string Bundle::name() const {
    return infoText("CFBundleName");
}

std::string Bundle::version() const {
    return infoText("CFBundleShortVersionString");
}

std::string Bundle::build() const {
    return infoText("CFBundleVersion");
}

std::string Bundle::identifier() const {
    return infoText("CFBundleIdentifier");
}

std::string Bundle::infoText(std::string_view key) const {
    MutexLock lock(caches_->mutex);
    // An empty dictionary still counts as read, so a missing Info.plist is not tried again.
    if (!caches_->info) {
        caches_->info = readInfo(folderPath_);
    }
    auto found = caches_->info->find(key);
    const std::string* text = found == caches_->info->end() ? nullptr : found->second.text();
    return text ? *text : std::string();
}

std::optional<Url> Bundle::urlForResource(std::string_view name, std::string_view extension) const {
    std::string file(name);
    if (!extension.empty()) {
        // The extension comes without its dot: "logo" and "png" give "logo.png".
        file += "." + std::string(extension);
    }
    std::filesystem::path path = std::filesystem::path(folderPath_) / file;
    return Files::exists(path) ? std::optional(Url::fileUrl(path.string())) : std::nullopt;
}

std::string Bundle::localizedString(std::string_view key, std::string_view defaultValue,
                                    std::string_view table) const {
    std::string tableFile = std::string(table.empty() ? kDefaultTable : table) + ".strings";
    // Worked out on each call, so a change of the current locale identifier takes effect on the
    // next lookup.
    for (const std::string& language : languageFolders(Locale::currentIdentifier())) {
        auto strings = caches_->table(folderPath_, language + ".lproj/" + tableFile);
        if (!strings) {
            continue;
        }
        if (const std::string* value = strings->find(key)) {
            return *value;
        }
        // The first language that has the table decides. With fr_FR and no table of its own, a
        // valid "fr" table lacking the key leads to the default value, even when the "en" table
        // has the key.
        break;
    }
    return std::string(defaultValue.empty() ? key : defaultValue);
}

}  // namespace orvo
