// The browser's path functions and Ombrel's class initialisation. Each is computed once per
// process, so every case runs in a fresh process of its own (a re-executed death test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "extensions/ombrel/BriselPaths.h"
#include "extensions/ombrel/Ombrel.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/defaults/UserAccounts.h"
#include "platform/diagext/Sandbox.h"
#include "testing/support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBrowser = "/var/mobile/Containers/Data/Application/com.tolvane.mobilebrisel";

// Collects mismatches; the process's exit status tells the parent.
class Checks {
public:
    void equal(const std::string& what, const std::optional<std::string>& seen,
               const std::optional<std::string>& expected) {
        if (seen != expected) {
            std::cerr << what << ": " << seen.value_or("<none>") << " instead of "
                      << expected.value_or("<none>") << "\n";
            failed_ = true;
        }
    }
    // Removes the process's device root first: a death test's process skips the fixture's end.
    [[noreturn]] void exit(const fs::path& root) const {
        std::error_code ignored;
        fs::remove_all(root, ignored);
        std::exit(failed_ ? 1 : 0);
    }

private:
    bool failed_ = false;
};

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

class BriselPathsTest : public ::testing::Test {
protected:
    BriselPathsTest() {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        orvo::DeviceRoot::setForTesting(root_.path().string());
    }
    ~BriselPathsTest() override { orvo::DeviceRoot::setForTesting(""); }

    std::string device(const std::string& path) const { return orvo::DeviceRoot::path(path); }

    orvo::testing::TemporaryFolder root_;
};

TEST_F(BriselPathsTest, InItsOwnContainerEverythingIsInsideIt) {
    EXPECT_EXIT(
        {
            const std::string container = device("/containers/ombrel");
            (void)orvo::Files::createDirectory(container + "/Library/Brisel");
            (void)orvo::Files::writeAtomically(container + "/elsewhere.plist", "x");
            ::symlink((container + "/elsewhere.plist").c_str(),
                      (container + "/Library/Brisel/SuspendState.plist").c_str());
            ::setenv(orvo::diagext::Sandbox::kContainerVariable, container.c_str(), 1);
            Checks checks;
            Ombrel ombrel;
            checks.equal("container", BriselContainerPath(), container);
            checks.equal("containered", BriselIsContainered() ? "yes" : "no", "yes");
            checks.equal("library", BriselLibraryPath(), container + "/Library");
            checks.equal("shared library", BriselNonContaineredLibraryPath(),
                         device("/var/mobile/Library"));
            checks.equal("domain", BriselPreferencesDomain(), "com.tolvane.mobilebrisel");
            checks.equal("settings", BriselSettingsDirectoryPath(), container + "/Library/Brisel");
            checks.equal("saved state", BriselSavedStatePath(), container + "/elsewhere.plist");
            checks.equal("temporary", BriselTemporaryDirectoryPath(), container + "/tmp");
            checks.equal("HOME", environment("HOME"), container);
            checks.equal("fixed home", environment(orvo::UserAccounts::kFixedHomeVariable),
                         container);
            checks.equal("TMPDIR", environment("TMPDIR"), container + "/tmp");
            checks.exit(root_.path());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BriselPathsTest, OutsideAContainerTheBrowsersRegistryContainerIsUsed) {
    EXPECT_EXIT(
        {
            ::unsetenv(orvo::diagext::Sandbox::kContainerVariable);
            const std::string browser = device(kBrowser);
            (void)orvo::Files::createDirectory(browser);
            Checks checks;
            checks.equal("container", BriselContainerPath(), browser);
            checks.equal("containered", BriselIsContainered() ? "yes" : "no", "no");
            checks.equal("domain", BriselPreferencesDomain(),
                         browser + "/Library/Preferences/com.tolvane.mobilebrisel");
            checks.equal("settings", BriselSettingsDirectoryPath(), browser + "/Library/Brisel");
            checks.equal("settings made",
                         orvo::Files::isDirectory(browser + "/Library/Brisel") ? "yes" : "no",
                         "yes");
            checks.exit(root_.path());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BriselPathsTest, WithNoContainerAtAllTheEnvironmentStaysAndThereIsNoTabLog) {
    EXPECT_EXIT(
        {
            ::unsetenv(orvo::diagext::Sandbox::kContainerVariable);
            ::setenv("HOME", "/home/before", 1);
            ::unsetenv("TMPDIR");
            Checks checks;
            Ombrel ombrel;
            checks.equal("container", BriselContainerPath(), std::nullopt);
            checks.equal("library", BriselLibraryPath(), device("/var/mobile/Library"));
            checks.equal("domain", BriselPreferencesDomain(), "com.tolvane.mobilebrisel");
            checks.equal("temporary", BriselTemporaryDirectoryPath(), std::nullopt);
            checks.equal("HOME", environment("HOME"), "/home/before");
            checks.equal("TMPDIR", environment("TMPDIR"), std::nullopt);
            checks.equal("tab log", ombrel._tabsListAttachment() ? "some" : "none", "none");
            checks.exit(root_.path());
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
