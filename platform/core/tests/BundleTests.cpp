/*
 * Tests a resource bundle against a small folder written afresh for each test: an information
 * list, two plain files and string tables in several languages. The lookups go through text(),
 * which switches the current locale before asking the bundle. Locale, main bundle and environment
 * are shared by the whole process, so the tests put them back when they finish.
 */
#include "platform/core/Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/Files.h"
#include "platform/core/Locale.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace orvo {
namespace {

// The text begins right after the opening parenthesis because an XML declaration must be the very
// first thing in a document.
constexpr const char* kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>CFBundleName</key><string>Sample</string>
    <key>CFBundleShortVersionString</key><string>2.1</string>
    <key>CFBundleVersion</key><string>417</string>
    <key>CFBundleIdentifier</key><string>org.example.sample</string>
</dict>
</plist>
)";

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        write("Info.plist", kInfo);
        write("logo.png", "png");
        write("README", "text");
        // The tables differ on purpose: "Only English" is missing from the French one, Alerts
        // exists for French and Base but not for English, and the German table has an unquoted
        // value, which makes it invalid.
        write("en.lproj/Localizable.strings",
              "\"Cancel\" = \"Cancel\";\n\"Only English\" = \"E\";");
        write("fr.lproj/Localizable.strings", "\"Cancel\" = \"Annuler\";");
        write("fr.lproj/Alerts.strings", "\"Title\" = \"Attention\";");
        write("Base.lproj/Alerts.strings", "\"Title\" = \"Warning\";");
        write("de.lproj/Localizable.strings", "\"Cancel\" = broken");
    }
    // Without this, a locale or main bundle set by one test would leak into the next.
    void TearDown() override {
        Locale::reset();
        Bundle::setMain(nullptr);
    }

    void write(const std::string& file, std::string_view text) {
        std::filesystem::path path = folder_.path() / file;
        // The language folders do not exist at first, so the parent is created before the file is
        // written.
        ASSERT_THAT(Files::createDirectory(path.parent_path()), IsOk());
        ASSERT_THAT(Files::writeAtomically(path, text), IsOk());
    }

    std::string text(std::string_view locale, std::string_view key, std::string_view value = {},
                     std::string_view table = {}) {
        Locale::setCurrent(std::string(locale), "UTC");
        return bundle_.localizedString(key, value, table);
    }

    testing::TemporaryFolder folder_;
    // Declared after folder_, whose path it needs when it is initialised. It is also built before
    // SetUp() writes the files, so the tests count on Info.plist being read later than
    // construction.
    Bundle bundle_{folder_.path().string()};
};

TEST_F(BundleTest, ReadsInfoPropertyList) {
    EXPECT_EQ(bundle_.name(), "Sample");
    EXPECT_EQ(bundle_.version(), "2.1");
    EXPECT_EQ(bundle_.build(), "417");
    EXPECT_EQ(bundle_.identifier(), "org.example.sample");
    // A folder that does not exist must give empty strings, not a failure.
    Bundle empty("/nonexistent/bundle");
    EXPECT_EQ(empty.name(), "");
    EXPECT_EQ(empty.identifier(), "");
}

TEST_F(BundleTest, FindsResourcesAsFileUrls) {
    std::optional<Url> logo = bundle_.urlForResource("logo", "png");
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->isFileUrl());
    EXPECT_EQ(logo->path(), (folder_.path() / "logo.png").string());
    EXPECT_EQ(bundle_.urlForResource("README", "")->lastPathComponent(), "README");
    EXPECT_EQ(bundle_.urlForResource("missing", "png"), std::nullopt);
    EXPECT_EQ(bundle_.urlForResource("logo", "jpg"), std::nullopt);
}

TEST_F(BundleTest, LocalizedStringFallsBackByLanguageThenKey) {
    EXPECT_EQ(text("fr_FR", "Cancel"), "Annuler");
    // There is no table for the region, so fr_CA is served from fr.lproj.
    EXPECT_EQ(text("fr_CA", "Cancel"), "Annuler");
    EXPECT_EQ(text("it_IT", "Cancel"), "Cancel");
    EXPECT_EQ(text("en_US", "Only English"), "E");
    // A language's table is used alone: a key it lacks is not taken from English.
    EXPECT_EQ(text("fr_FR", "Only English"), "Only English");
    EXPECT_EQ(text("fr_FR", "Missing", "Default"), "Default");
    // An empty default counts as none, and the key itself comes back.
    EXPECT_EQ(text("fr_FR", "Missing", ""), "Missing");
    // An invalid table counts as missing.
    EXPECT_EQ(text("de_DE", "Cancel"), "Cancel");
}

TEST_F(BundleTest, NamedTablesFallBackToBase) {
    EXPECT_EQ(text("fr_FR", "Title", "", "Alerts"), "Attention");
    // en.lproj has no Alerts table, so the text comes from Base.lproj. With no table at all, the
    // default is returned.
    EXPECT_EQ(text("en_US", "Title", "", "Alerts"), "Warning");
    EXPECT_EQ(text("en_US", "Title", "Fallback", "NoSuchTable"), "Fallback");
}

TEST_F(BundleTest, TablesAreCachedAfterFirstRead) {
    EXPECT_EQ(text("fr_FR", "Cancel"), "Annuler");
    // The file really changes on disk; the old text in the next check shows that the bundle did
    // not read it again.
    write("fr.lproj/Localizable.strings", "\"Cancel\" = \"Changed\";");
    EXPECT_EQ(text("fr_FR", "Cancel"), "Annuler");
}

TEST_F(BundleTest, MainBundleIsSetOrFromEnvironment) {
    auto bundle = std::make_shared<Bundle>(folder_.path().string());
    Bundle::setMain(bundle);
    EXPECT_EQ(Bundle::main(), bundle);
    EXPECT_EQ(Bundle::main()->name(), "Sample");

    const char* saved = std::getenv("ORVO_BUNDLE");
    // Copied into a string because setenv() may invalidate the pointer that getenv() returned.
    std::string previous = saved ? saved : "";
    setenv("ORVO_BUNDLE", "/opt/sample/resources", 1);
    // Clearing the main bundle makes the next main() choose again, this time from the variable.
    // The same step is repeated below after the variable is removed, to reach the default folder.
    Bundle::setMain(nullptr);
    EXPECT_EQ(Bundle::main()->folderPath(), "/opt/sample/resources");
    unsetenv("ORVO_BUNDLE");
    Bundle::setMain(nullptr);
    EXPECT_EQ(std::filesystem::path(Bundle::main()->folderPath()).filename(),
              "orvo_core_tests.bundle");
    // Restores the variable, or removes it if it was not set before, so later tests see the
    // environment they started with.
    saved ? setenv("ORVO_BUNDLE", previous.c_str(), 1) : unsetenv("ORVO_BUNDLE");
}

}  // namespace
}  // namespace orvo
