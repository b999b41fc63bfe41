// orvo::Bundle: a folder of a program's resources, with its information and localisation tables.
//
// A bundle folder holds "Info.plist" (a property list dictionary; the bundle's name, version,
// build and identifier are its "CFBundleName", "CFBundleShortVersionString", "CFBundleVersion" and
// "CFBundleIdentifier" texts, "" when absent), resource files, and localisation tables
// "<lang>.lproj/<Table>.strings" (see LocalizationTable). Info.plist is read on first use.
//
// localizedString() looks the key up in the table of the first language folder that has it, in
// the order: the current orvo::Locale identifier ("fr_FR"), its language ("fr"), "en", "Base".
// Tables are read once and cached, a missing or invalid one as missing. A missing key gives
// defaultValue when that is not empty, else the key itself.
//
// The main bundle is, in this order: the one given to setMain(); the folder named by the
// environment variable ORVO_BUNDLE; "<executable dir>/../share/<program name>" when that folder
// exists; else "<executable dir>/<program name>.bundle". setMain(nullptr) returns to the
// environment's choice, found again on the next main().
//
// All members are thread-safe. Bundles are shared (std::shared_ptr) and neither copied nor moved.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Url.h"

namespace orvo {

class Bundle {
public:
    explicit Bundle(std::string folderPath);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;
    ~Bundle();

    static std::shared_ptr<Bundle> main();
    static void setMain(std::shared_ptr<Bundle> bundle);

    const std::string& folderPath() const { return folderPath_; }
    std::string name() const;
    std::string version() const;
    std::string build() const;
    std::string identifier() const;

    // The file URL of "<folder>/<name>.<extension>" ("<name>" for an empty extension), empty when
    // there is no such file.
    std::optional<Url> urlForResource(std::string_view name, std::string_view extension) const;

    // An empty table name means "Localizable".
    std::string localizedString(std::string_view key, std::string_view defaultValue = {},
                                std::string_view table = {}) const;

private:
    struct Caches;

    std::string infoText(std::string_view key) const;

    const std::string folderPath_;
    std::unique_ptr<Caches> caches_;
};

}  // namespace orvo
