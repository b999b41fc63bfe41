/*
 * Checks how bundles are found, loaded and reported when they fail. One test follows the working
 * path from a framework identifier through its plug-ins folder to a principal class. The other
 * writes deliberately incomplete bundles with makeBundle and compares the error codes. Each test
 * starts with an empty folder of its own, and the search path variable is cleared afterwards.
 */
#include "platform/core/LoadableBundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "accessory/framework/BrowserManaging.h"
#include "platform/core/PropertyList.h"

namespace {

namespace fs = std::filesystem;

class LoadableBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("bundle-test-" + std::to_string(::getpid()));
        // Creating a directory that already exists succeeds, so leftovers from an earlier run with
        // the same process id must be deleted first.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        ::unsetenv("ORVO_FRAMEWORK_PATH");
        fs::remove_all(folder);
    }

    // Writes a bundle folder holding an Info.plist and returns its path. With no module given,
    // nothing is copied, even if the plist names an executable; the missing-module case relies on
    // that.
    std::string makeBundle(const std::string& name, const orvo::Dictionary& info,
                           const std::string& moduleToCopy = {}) {
        const auto path = folder / name;
        fs::create_directories(path);
        const auto bytes = orvo::PropertyList::write(info, orvo::PropertyList::Format::Xml);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a loader can read it.
        std::ofstream(path / "Info.plist", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
        if (!moduleToCopy.empty()) {
            fs::copy_file(moduleToCopy, path / "module.so");
        }
        return path.string();
    }

    fs::path folder;
};

// The search path holds a nonexistent folder, an empty entry between the two colons and then the
// real folder, so the lookup must pass over the first two. Asking again returns the same object.
TEST_F(LoadableBundleTest, FindsTheFrameworkByIdentifierAndMakesThePrincipalClass) {
    ::setenv("ORVO_FRAMEWORK_PATH",
             (folder.string() + "/missing::" + ACCESSORY_FRAMEWORKS_DIR).c_str(), 1);
    const auto framework = orvo::LoadableBundle::withIdentifier("com.tolvane.Kestova");
    ASSERT_TRUE(framework);
    EXPECT_EQ(orvo::LoadableBundle::withIdentifier("com.tolvane.Kestova"), framework);
    EXPECT_EQ(orvo::LoadableBundle::withIdentifier("com.tolvane.Nothing"), nullptr);

    const auto bundle =
        orvo::LoadableBundle::withPath(framework->builtInPlugInsPath() + "/Quorvel.bundle");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), "com.tolvane.Quorvel");
    EXPECT_EQ(bundle->principalClassName(), "KVWiFiUnconfiguredAccessoryBrowserManager");
    // The cast is unchecked and holds only because this bundle's principal class is a
    // BrowserManagerClass.
    const auto* managerClass = static_cast<const BrowserManagerClass*>(bundle->principalClass());
    ASSERT_NE(managerClass, nullptr);
    EXPECT_STREQ(managerClass->name, "KVWiFiUnconfiguredAccessoryBrowserManager");
    EXPECT_EQ(bundle->principalClass(), managerClass) << "loaded once, the same class";
}

// A path with no folder gives no bundle at all, whereas a folder with a plist gives one whose load
// fails with a specific code.
TEST_F(LoadableBundleTest, BundlesThatCannotBeLoadedSayWhy) {
    EXPECT_EQ(orvo::LoadableBundle::withPath((folder / "nothing").string()), nullptr);
    struct Case {
        const char* name;
        orvo::Dictionary info;
        std::string module;
        std::int64_t code;
    };
    // Shared by two cases that differ only in the file: without a module, loading it fails; with
    // the fake UI library, it loads but has no factory.
    const orvo::Dictionary withModule{{"CFBundleExecutable", "module.so"},
                                      {"NSPrincipalClass", "Anything"}};
    const Case cases[] = {
        {"no-code", {{"CFBundleIdentifier", "x"}}, "", orvo::kBundleHasNoCode},
        {"missing-module", withModule, "", orvo::kBundleModuleNotLoaded},
        {"no-factory", withModule, ACCESSORY_FAKE_UI_LIBRARY, orvo::kBundleFactoryMissing},
    };
    for (const auto& c : cases) {
        auto bundle = orvo::LoadableBundle::withPath(makeBundle(c.name, c.info, c.module));
        ASSERT_TRUE(bundle) << c.name;
        const auto status = bundle->load();
        // The error may be read only from a failed status, so this stops the test first.
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error().domain, orvo::kLoadableBundleErrorDomain) << c.name;
        EXPECT_EQ(status.error().code, c.code) << c.name;
        EXPECT_EQ(bundle->principalClass(), nullptr) << c.name;
    }
}

}  // namespace
