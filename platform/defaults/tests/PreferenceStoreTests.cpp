/*
 * Exercises PreferenceStore through real property-list files inside a per-test device sandbox. A
 * preference is addressed by domain, user and host, which together choose one file. The tests set
 * values in memory, call synchronize to carry them to that file, then often drop the in-memory
 * state with resetForTesting and read again to prove what the file holds. The store's state is
 * process-wide, so the fixture clears it before and after each test. Some tests also go through
 * UserDefaults and UserAccounts to check that they agree on the same files and home folders.
 */
#include "platform/defaults/PreferenceStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/defaults/UserAccounts.h"
#include "platform/defaults/UserDefaults.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using orvo::PreferenceStore;
using User = PreferenceStore::User;
using Host = PreferenceStore::Host;

constexpr const char* kDomain = "com.example.prefs";

class PreferenceStoreTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the store is reset with the sandbox already in
    // place; the destructor body likewise resets it before sandbox_ goes away.
    PreferenceStoreTest() { PreferenceStore::resetForTesting(); }
    ~PreferenceStoreTest() override {
        PreferenceStore::resetForTesting();
        // Cancels a write failure that a test armed but did not use up, which would otherwise hit
        // a write in a later test.
        orvo::Files::failNthWrite(0);
    }

    // Plays the part of another program writing the file behind the store's back. The parent
    // folder is made first because a fresh sandbox may lack it. A failing ASSERT leaves only this
    // helper: the failure is recorded, but the calling test goes on.
    void writeFile(const std::string& path, const orvo::Dictionary& values) {
        ASSERT_THAT(orvo::Files::createDirectory(std::filesystem::path(path).parent_path()),
                    IsOk());
        const auto bytes =
            orvo::PropertyList::write(orvo::Value(values), orvo::PropertyList::Format::Xml);
        ASSERT_TRUE(bytes);
        ASSERT_THAT(orvo::Files::writeAtomically(path, *bytes), IsOk());
    }

    DeviceSandbox sandbox_;
};

struct PathCase {
    User user;
    Host host;
    std::string devicePath;  // empty: no file
};

TEST_F(PreferenceStoreTest, FilePathFollowsUserAndHost) {
    // The user picks the base folder and the host picks the place within it. For the current user
    // a named host goes under ByHost and adds its name before the extension, as in
    // com.example.prefs.box.plist, while for any user the named host shares the current host's
    // path. The last row has no account, hence no home and no path.
    const std::vector<PathCase> cases = {
        {User::any(), Host::any(), "/Network/Library/Preferences/com.example.prefs.plist"},
        {User::any(), Host::current(), "/Library/Preferences/com.example.prefs.plist"},
        {User::any(), Host::named("box"), "/Library/Preferences/com.example.prefs.plist"},
        {User::current(), Host::any(), "/var/mobile/Library/Preferences/com.example.prefs.plist"},
        {User::current(), Host::current(),
         "/var/mobile/Library/Preferences/ByHost/com.example.prefs.plist"},
        {User::current(), Host::named("box"),
         "/var/mobile/Library/Preferences/ByHost/com.example.prefs.box.plist"},
        {User::named("mobile"), Host::any(),
         "/var/mobile/Library/Preferences/com.example.prefs.plist"},
        {User::named("nobody-here"), Host::any(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devicePath);
        const auto path = PreferenceStore::filePath(kDomain, c.user, c.host);
        if (c.devicePath.empty()) {
            EXPECT_FALSE(path);
        } else {
            EXPECT_EQ(path, orvo::DeviceRoot::path(c.devicePath));
        }
    }
}

TEST_F(PreferenceStoreTest, ValuesReachTheFileOnlyWhenSynchronized) {
    const auto path = *PreferenceStore::filePath(kDomain, User::current(), Host::any());
    PreferenceStore::setValue("Level", orvo::Value(4), kDomain, User::current(), Host::any());
    // A pending change is visible to readers at once, although the file does not exist yet.
    EXPECT_EQ(PreferenceStore::value("Level", kDomain, User::current(), Host::any()),
              orvo::Value(4));
    EXPECT_FALSE(orvo::Files::exists(path));

    ASSERT_TRUE(PreferenceStore::synchronize(kDomain, User::current(), Host::any()));
    // Discards the copy in memory, so the 4 read next can only have come from the file.
    PreferenceStore::resetForTesting();
    EXPECT_EQ(PreferenceStore::value("Level", kDomain, User::current(), Host::any()),
              orvo::Value(4));
    EXPECT_EQ(orvo::UserDefaults::suite(kDomain)->integer("Level"), 4)
        << "the current user's any-host file is the domain's user defaults";
}

TEST_F(PreferenceStoreTest, SynchronizeSeesOtherWritersAndKeepsPendingChangesOnTop) {
    const auto path = *PreferenceStore::filePath(kDomain, User::any(), Host::current());
    writeFile(path, {{"Kept", "old"}, {"Other", 1}});
    // This read does more than check the 1: it makes the store load the file, so the rewrite below
    // happens while an older copy is in memory.
    EXPECT_EQ(PreferenceStore::value("Other", kDomain, User::any(), Host::current()),
              orvo::Value(1));

    writeFile(path, {{"Kept", "old"}, {"Other", 2}, {"Gone", true}});
    PreferenceStore::setValue("Kept", orvo::Value("new"), kDomain, User::any(), Host::current());
    // An empty optional removes the key. The store has not yet seen Gone, which is only in the
    // second version of the file, so the removal must be remembered as a change of its own and not
    // just dropped from the loaded copy.
    PreferenceStore::setValue("Gone", std::nullopt, kDomain, User::any(), Host::current());
    EXPECT_EQ(PreferenceStore::value("Other", kDomain, User::any(), Host::current()),
              orvo::Value(1))
        << "the file is kept in memory until the next synchronize";

    // Synchronizing reads the file afresh and lays the pending changes over it: {Kept old, Other
    // 2, Gone true} with Kept set to new and Gone removed gives {Kept new, Other 2}. Writing the
    // loaded copy back instead would return Other to 1.
    ASSERT_TRUE(PreferenceStore::synchronize(kDomain, User::any(), Host::current()));
    const auto stored = orvo::PropertyList::parse(*orvo::Files::read(path));
    EXPECT_EQ(stored.valueOr(orvo::Value()),
              orvo::Value(orvo::Dictionary{{"Kept", "new"}, {"Other", 2}}));
    EXPECT_EQ(PreferenceStore::value("Other", kDomain, User::any(), Host::current()),
              orvo::Value(2));
}

TEST_F(PreferenceStoreTest, AFailedWriteKeepsTheChangesPending) {
    PreferenceStore::setValue("Key", orvo::Value("v"), kDomain, User::current(), Host::current());
    // Only the next write fails. The first synchronize uses the failure up, and the second
    // succeeds without another setValue, so the change must have stayed pending in between.
    orvo::Files::failNthWrite(1);
    EXPECT_FALSE(PreferenceStore::synchronize(kDomain, User::current(), Host::current()));
    EXPECT_TRUE(PreferenceStore::synchronize(kDomain, User::current(), Host::current()));
    PreferenceStore::resetForTesting();
    EXPECT_EQ(PreferenceStore::value("Key", kDomain, User::current(), Host::current()),
              orvo::Value("v"));
}

TEST_F(PreferenceStoreTest, AUserWithoutAnAccountHasNoValues) {
    const auto unknown = User::named("nobody-here");
    // setValue has no way to report that this user has no file; the value is simply not kept, and
    // synchronize is where the caller learns of it.
    PreferenceStore::setValue("Key", orvo::Value(1), kDomain, unknown, Host::any());
    EXPECT_FALSE(PreferenceStore::value("Key", kDomain, unknown, Host::any()));
    EXPECT_FALSE(PreferenceStore::synchronize(kDomain, unknown, Host::any()));
    EXPECT_FALSE(orvo::UserAccounts::homeDirectory("nobody-here"));
    EXPECT_EQ(orvo::UserAccounts::homeDirectory(orvo::UserAccounts::currentUserName()),
              orvo::DeviceRoot::path("/var/mobile"));
}

TEST_F(PreferenceStoreTest, AFileThatIsNotADictionaryReadsAsEmpty) {
    const auto path = *PreferenceStore::filePath(kDomain, User::any(), Host::any());
    ASSERT_THAT(orvo::Files::createDirectory(std::filesystem::path(path).parent_path()), IsOk());
    // The file exists and can be read, but its bytes are plain text; the lookup yields no value
    // instead of an error.
    ASSERT_THAT(orvo::Files::writeAtomically(path, std::string_view("not a property list")),
                IsOk());
    EXPECT_FALSE(PreferenceStore::value("Key", kDomain, User::any(), Host::any()));
}

TEST_F(PreferenceStoreTest, AnAbsolutePathIsADomainOfItsOwnFile) {
    // The domain is a full path without its extension. User and host then play no part in choosing
    // the file, so even a user without an account can read it.
    const std::string domain =
        orvo::DeviceRoot::path("/var/mobile/Containers/Data/Application/b/Library/Preferences/b");
    writeFile(domain + ".plist", {{"PrivateBrowsing", orvo::Value(true)}});
    for (const User& user : {User::current(), User::any(), User::named("nobody-here")}) {
        EXPECT_EQ(PreferenceStore::filePath(domain, user, Host::current()), domain + ".plist");
        EXPECT_EQ(PreferenceStore::value("PrivateBrowsing", domain, user, Host::any()),
                  orvo::Value(true));
    }
    // The last path component alone is an ordinary domain name and leads to a different file.
    EXPECT_FALSE(PreferenceStore::value("PrivateBrowsing", "b", User::current(), Host::any()));
}

TEST_F(PreferenceStoreTest, AFixedHomeMovesTheCurrentUsersFilesOnly) {
    // The variable is set in the middle of the test and takes effect on the next lookup. Its value
    // already lies under the device root, and the expected path shows that the root is not put in
    // front a second time.
    const std::string fixed = orvo::DeviceRoot::path("/var/mobile/Containers/Data/Application/b");
    ::setenv(orvo::UserAccounts::kFixedHomeVariable, fixed.c_str(), 1);
    EXPECT_EQ(PreferenceStore::filePath(kDomain, User::current(), Host::any()),
              fixed + "/Library/Preferences/com.example.prefs.plist");
    // Naming the user goes by the account's home, so the override does not apply even though
    // mobile's files are normally the current user's too.
    EXPECT_EQ(PreferenceStore::filePath(kDomain, User::named("mobile"), Host::any()),
              orvo::DeviceRoot::path("/var/mobile/Library/Preferences/com.example.prefs.plist"));
    ::setenv(orvo::UserAccounts::kFixedHomeVariable, "", 1);
    // A variable that is set but empty counts as no override.
    EXPECT_EQ(orvo::UserAccounts::currentHomeDirectory(), orvo::DeviceRoot::path("/var/mobile"));
    ::unsetenv(orvo::UserAccounts::kFixedHomeVariable);
}

}  // namespace
