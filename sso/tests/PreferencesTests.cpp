/*
 * Exercises the HXF conversion, home directory, preference and system version functions against
 * files placed under a sandboxed device root. Preference tests store values through
 * PreferenceStore or as property lists on disk and read them back through the HXFPreferences
 * calls, so both sides have to resolve a domain, user and host to the same place. Two pieces of
 * state sit behind free functions rather than in the fixture: the home directory access switch and
 * the computed system version. A test that changes either has to put it back or reset it, or later
 * checks would see the leftover.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "sso/core/HXFConversions.h"
#include "sso/core/HXFHomeDirectory.h"
#include "sso/core/HXFPreferences.h"
#include "sso/core/HXFSystem.h"
#include "sso/tests/HexBytes.h"
#include "sso/tests/SsoSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using orvo::PreferenceStore;
using User = HXFPreferencesUser;
using Host = HXFPreferencesHost;
using ::testing::ElementsAre;
using ::testing::Field;

constexpr const char* kDomain = "com.example.sso";

// Returns void because the ASSERT macros need it; a failed assertion leaves only this helper, and
// the calling test goes on. The value must be one that PropertyList can write, since the result is
// dereferenced directly.
void writePlist(const std::string& path, const orvo::Value& value) {
    // The parent folder comes first, as the sandbox may not hold it yet.
    ASSERT_THAT(orvo::Files::createDirectory(std::filesystem::path(path).parent_path()), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(
        path, *orvo::PropertyList::write(value, orvo::PropertyList::Format::Xml)), IsOk());
}

class PreferencesTest : public ::testing::Test {
protected:
    // The body runs before sandbox_ is destroyed. The reset keeps a version number computed from
    // this sandbox from reaching the next test in the process.
    ~PreferencesTest() override { HXFSystemVersionResetForTesting(); }

    SsoSandbox sandbox_;
};

struct BooleanCase {
    std::string text;
    // Empty means that the text has no boolean reading, which is different from reading as false.
    std::optional<bool> reading;
};

TEST_F(PreferencesTest, TextsReadAsBooleansOnlyWhenTheyMeanOne) {
    // Surrounding spaces and letter case are ignored, and non-zero numbers such as "2.5" and "-1"
    // read as true. Zero counts only as "0": "0.0" has no reading, and neither has a known word
    // with more text after it.
    const std::vector<BooleanCase> cases = {
        {" no ", false},
        {"0", false},
        {"FALSE", false},
        {"Yes", true},
        {"true", true},
        {"2.5", true},
        {"-1", true},
        {"maybe", std::nullopt},
        {"0.0", std::nullopt},
        {"", std::nullopt},
        {"yes please", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(HXFStringGetBooleanValue(c.text), c.reading);
        // The general reader folds a missing reading into false, so "maybe" gives nullopt above
        // and false here.
        EXPECT_EQ(HXFGetBooleanValue(orvo::Value(c.text)), c.reading.value_or(false));
    }
    // The number reader looks at the value's type first: a real 0.0 is false although the text
    // "0.0" has no reading, and the text "1" is refused.
    EXPECT_EQ(HXFNumberGetBooleanValue(orvo::Value(0.0)), false);
    EXPECT_EQ(HXFNumberGetBooleanValue(orvo::Value(-3)), true);
    EXPECT_EQ(HXFNumberGetBooleanValue(orvo::Value("1")), std::nullopt);
    EXPECT_TRUE(HXFGetBooleanValue(orvo::Value(true)));
    EXPECT_FALSE(HXFGetBooleanValue(std::nullopt));
    EXPECT_FALSE(HXFGetBooleanValue(orvo::Value(orvo::Array{orvo::Value(1)})));
}

struct IntegerCase {
    std::optional<orvo::Value> value;
    // The expected return value. It can be false while a result is still written, as with 2.75.
    bool exact;
    std::int64_t result;
};

TEST_F(PreferencesTest, ValuesConvertToIntegersWithAnExactnessFlag) {
    // Text is read up to the first character that does not fit, so " -12 pears" gives -12 and
    // "none" gives 0, both reported as exact; true therefore doesn't prove that the text was a
    // number. Reals are cut towards zero, and an unsigned value above the range is held at
    // INT64_MAX, both with false.
    const std::vector<IntegerCase> cases = {
        {orvo::Value(4), true, 4},
        {orvo::Value("4"), true, 4},
        {orvo::Value(" -12 pears"), true, -12},
        {orvo::Value("none"), true, 0},
        // A boolean is no number: it fails and writes nothing.
        {orvo::Value(true), false, -99},
        {orvo::Value(false), false, -99},
        {orvo::Value(2.0), true, 2},
        {orvo::Value(2.75), false, 2},
        {orvo::Value(18446744073709551615ull), false, INT64_MAX},
    };
    for (const auto& c : cases) {
        // Dereferencing needs a value in each case, so the empty optional is tested after the
        // loop.
        SCOPED_TRACE(c.value->description());
        // The marker is set afresh for each case; finding -99 afterwards shows that nothing was
        // written.
        std::int64_t result = -99;
        EXPECT_EQ(HXFConvertTypeToInteger(c.value, &result), c.exact);
        EXPECT_EQ(result, c.result);
    }
    // One variable serves both failing calls, so the single check at the end covers them together.
    std::int64_t untouched = -99;
    EXPECT_FALSE(HXFConvertTypeToInteger(std::nullopt, &untouched));
    EXPECT_FALSE(HXFConvertTypeToInteger(orvo::Value(orvo::Data{1}), &untouched));
    EXPECT_EQ(untouched, -99);
}

TEST_F(PreferencesTest, HexadecimalTextsAndBytesConvertBothWays) {
    EXPECT_EQ(HXFDataCreateFromByteString("00a1FF7f"), hexBytes("00a1ff7f"));
    // The pairs are "g1", "+f" and "-1". Parsing stops at once on g and gives 0, "+f" gives 15,
    // and -1 cut to a byte is 0xff.
    EXPECT_EQ(HXFDataCreateFromByteString("g1+f-1"), hexBytes("000fff"))
        << "a pair reads as strtol reads it";
    // An odd number of digits leaves half a pair, and the whole text is refused.
    EXPECT_EQ(HXFDataCreateFromByteString("abc"), std::nullopt);
    // The empty case does not round trip: empty text becomes empty data, but empty data gives no
    // text below.
    EXPECT_EQ(HXFDataCreateFromByteString(""), orvo::Data());
    EXPECT_EQ(HXFDataCreateByteString(hexBytes("00a1ff")), "00A1FF");
    EXPECT_EQ(HXFDataCreateByteString(orvo::Data()), std::nullopt);
    EXPECT_EQ(HXFDataCreateByteString(std::nullopt), std::nullopt);
}

TEST_F(PreferencesTest, CStringsAreFreshCopiesInTheAskedEncoding) {
    EXPECT_EQ(HXFStringConvertToCString("caf\xC3\xA9", "UTF-8"), "caf\xC3\xA9");
    EXPECT_EQ(HXFStringConvertToCString("", "UTF-8"), "");
    // The accented letter takes two bytes in UTF-8 and the single byte E9 in ISO-8859-1; US-ASCII
    // has no such letter, so that conversion fails.
    EXPECT_EQ(HXFStringConvertToCString("caf\xC3\xA9", "ISO-8859-1"), "caf\xE9");
    EXPECT_EQ(HXFStringConvertToCString("caf\xC3\xA9", "US-ASCII"), std::nullopt);
    // Empty text succeeds for UTF-8 but fails when another encoding is asked for.
    EXPECT_EQ(HXFStringConvertToCString("", "ISO-8859-1"), std::nullopt);
    // C3 opens a two-byte sequence, and 28 is no continuation byte, so the input is not valid
    // UTF-8.
    EXPECT_EQ(HXFStringConvertToCString("bad \xC3\x28", "UTF-8"), std::nullopt);
    EXPECT_EQ(HXFStringConvertToCString(std::nullopt, "UTF-8"), std::nullopt);
}

TEST_F(PreferencesTest, HomeDirectoryAndTildeExpansionUseTheDeviceHome) {
    const std::string home = orvo::DeviceRoot::homePath();
    EXPECT_EQ(HXFStringCreateCopyExpandingTildeInPath("~/Library/Logs/Passvane.log"),
              home + "/Library/Logs/Passvane.log");
    EXPECT_EQ(HXFStringCreateCopyExpandingTildeInPath("/var/log/x"), "/var/log/x");
    EXPECT_EQ(HXFStringCreateCopyExpandingTildeInPath(std::nullopt), std::nullopt);

    const auto url = HXFCopyHomeDirectoryURLForUser(std::nullopt);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), home + "/");
    // No name and "mobile" lead to the same URL, whose path ends in a slash.
    EXPECT_EQ(HXFCopyHomeDirectoryURLForUser("mobile"), url);
    EXPECT_EQ(HXFCopyHomeDirectoryURLForUser("nobody-here"), std::nullopt);
    EXPECT_EQ(HXFCopyHomeDirectoryURLForUser("bad \xFF name"), std::nullopt);
    // ElementsAre wants exactly one record, so only the malformed name may show up here; the
    // unknown but well-formed name must add none.
    const auto records = sandbox_.records();
    EXPECT_THAT(records, ElementsAre(Field(&orvo::SystemLog::Record::message, "")))
        << "a line that is not UTF-8 goes out as an empty text";
}

TEST_F(PreferencesTest, PreferenceFilesLieByUserAndHost) {
    struct PathCase {
        User user;
        Host host;
        std::string devicePath;
    };
    // The user picks the root and the host picks the folder below it. A named host also enters the
    // file name, as in com.example.sso.box.plist, while the current host does not.
    const std::vector<PathCase> cases = {
        {User::any(), Host::any(), "/Network/Library/Preferences/com.example.sso.plist"},
        {User::any(), Host::current(), "/Library/Preferences/com.example.sso.plist"},
        {User::current(), Host::any(), "/var/mobile/Library/Preferences/com.example.sso.plist"},
        {User::current(), Host::current(),
         "/var/mobile/Library/Preferences/ByHost/com.example.sso.plist"},
        {User::named("mobile"), Host::named("box"),
         "/var/mobile/Library/Preferences/ByHost/com.example.sso.box.plist"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HXFPreferencesCopyPreferencesFilePath(kDomain, c.user, c.host),
                  orvo::DeviceRoot::path(c.devicePath));
    }
    EXPECT_EQ(
        HXFPreferencesCopyPreferencesFilePath(kDomain, User::named("nobody-here"), Host::any()),
        std::nullopt);
}

TEST_F(PreferencesTest, TypedGettersTakeOnlyTheirType) {
    const orvo::Dictionary stored = {{"number", 4},
                                     {"text", "4"},
                                     {"word", "maybe"},
                                     {"one", 1},
                                     {"real", 2.5},
                                     {"list", orvo::Array{1}},
                                     {"table", orvo::Dictionary{{"k", "v"}}}};
    // The values go in for the current user and any host, the same pair that the getters below ask
    // for.
    for (const auto& [key, value] : stored) {
        PreferenceStore::setValue(key, value, kDomain, User::current(), Host::any());
    }
    const auto current = User::current();
    const auto any = Host::any();
    std::int64_t integer = 0;
    EXPECT_TRUE(HXFPreferencesGetIntegerValue("number", kDomain, current, any, nullptr, &integer));
    EXPECT_EQ(integer, 4);
    // Cleared so that the 4 left by the previous call cannot satisfy the next check.
    integer = 0;
    EXPECT_TRUE(HXFPreferencesGetIntegerValue("text", kDomain, current, any, nullptr, &integer));
    EXPECT_EQ(integer, 4);
    bool flag = false;
    // False here says that "maybe" has no boolean reading; the value itself would arrive through
    // the last argument.
    EXPECT_FALSE(HXFPreferencesGetBooleanValue("word", kDomain, current, any, nullptr, &flag));
    EXPECT_TRUE(HXFPreferencesGetBooleanValue("one", kDomain, current, any, nullptr, &flag));
    EXPECT_TRUE(flag);
    double real = 0;
    EXPECT_TRUE(HXFPreferencesGetDoubleValue("real", kDomain, current, any, nullptr, &real));
    EXPECT_EQ(real, 2.5);
    // Unlike the boolean getter, this one accepts "maybe" and writes 0.0 over the 2.5 left from
    // before.
    EXPECT_TRUE(HXFPreferencesGetDoubleValue("word", kDomain, current, any, nullptr, &real));
    EXPECT_EQ(real, 0.0);
    EXPECT_FALSE(HXFPreferencesGetDoubleValue("list", kDomain, current, any, nullptr, &real));

    EXPECT_EQ(HXFPreferencesCopyString("text", kDomain, current, any, nullptr), "4");
    // The copy functions do not convert: the number 4 is not returned as text, although the
    // integer getter accepts the text "4".
    EXPECT_EQ(HXFPreferencesCopyString("number", kDomain, current, any, nullptr), std::nullopt);
    EXPECT_EQ(HXFPreferencesCopyArray("list", kDomain, current, any, nullptr),
              orvo::Array{orvo::Value(1)});
    EXPECT_EQ(HXFPreferencesCopyArray("table", kDomain, current, any, nullptr), std::nullopt);
    EXPECT_EQ(HXFPreferencesCopyDictionary("table", kDomain, current, any, nullptr),
              (orvo::Dictionary{{"k", "v"}}));

    // Defaults fill in only for keys with no stored value, so "text" still yields "4".
    const orvo::Dictionary defaults = {{"missing", "fallback"}, {"text", "ignored"}};
    EXPECT_EQ(HXFPreferencesCopyString("missing", kDomain, current, any, &defaults), "fallback");
    EXPECT_EQ(HXFPreferencesCopyString("text", kDomain, current, any, &defaults), "4");
}

TEST_F(PreferencesTest, WithoutHomeDirectoryAccessOnlyTheMachineWideFileIsRead) {
    PreferenceStore::setValue("key", orvo::Value("user value"), kDomain, User::current(),
                              Host::any());
    writePlist(orvo::DeviceRoot::path("/Library/Preferences/com.example.sso.plist"),
               orvo::Dictionary{{"key", "machine value"}});

    HXFSetHomedirAccess(false);
    EXPECT_EQ(HXFPreferencesCopyValue("key", kDomain, User::current(), Host::any(), nullptr),
              std::nullopt);
    // With access off, any user and any host find the value in /Library/Preferences, not in the
    // /Network path that the path function reports for this pair.
    EXPECT_EQ(HXFPreferencesCopyValue("key", kDomain, User::any(), Host::any(), nullptr),
              orvo::Value("machine value"));
    EXPECT_FALSE(HXFPreferencesSynchronize(kDomain, User::current(), Host::any()));

    // The user's value was hidden, not removed, and comes back. This also leaves access on for
    // whatever runs next.
    HXFSetHomedirAccess(true);
    EXPECT_EQ(HXFPreferencesCopyValue("key", kDomain, User::current(), Host::any(), nullptr),
              orvo::Value("user value"));
    EXPECT_TRUE(HXFPreferencesSynchronize(kDomain, User::current(), Host::any()));
}

TEST_F(PreferencesTest, ANamedUserWhoIsTheLoginUserFallsBackToTheCurrentUser) {
    PreferenceStore::setValue("key", orvo::Value(7), kDomain, User::current(), Host::current());
    // The value was stored for User::current(), and asking by the name "mobile" must still find
    // it; an unknown name finds nothing.
    EXPECT_EQ(
        HXFPreferencesCopyValue("key", kDomain, User::named("mobile"), Host::current(), nullptr),
        orvo::Value(7));
    EXPECT_EQ(HXFPreferencesCopyValue("key", kDomain, User::named("nobody-here"), Host::current(),
                                      nullptr),
              std::nullopt);
}

TEST_F(PreferencesTest, DictionaryFilesReportWhyTheyCannotBeRead) {
    const std::string folder = sandbox_.root().string();
    // Despite its name this file holds a dictionary, and is the readable case below.
    writePlist(folder + "/list.plist", orvo::Dictionary{{"a", 1}});
    writePlist(folder + "/array.plist", orvo::Array{orvo::Value(1)});
    ASSERT_THAT(orvo::Files::writeAtomically(
        folder + "/junk.plist", std::string_view("<plist><dict><key>a</key></plist>")), IsOk());

    std::optional<std::string> error;
    EXPECT_EQ(HXFPreferencesCopyDictionaryWithContentsOfFile(folder + "/list.plist", &error),
              (orvo::Dictionary{{"a", 1}}));
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(HXFPreferencesCopyDictionaryWithContentsOfFile(folder + "/array.plist", &error),
              std::nullopt);
    // A well-formed list that is not a dictionary gives no result and no error, so callers must
    // test the result itself.
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(HXFPreferencesCopyDictionaryWithContentsOfFile(folder + "/none.plist", &error),
              std::nullopt);
    // The folder begins with a slash, so the message shows three slashes after "file:".
    EXPECT_EQ(error, "Failed to create read stream with file file://" + folder + "/none.plist.");
    EXPECT_EQ(HXFPreferencesCopyDictionaryWithContentsOfFile(folder + "/junk.plist", &error),
              std::nullopt);
    // Only the presence of a message is checked, as its wording comes from the parser.
    EXPECT_TRUE(error && !error->empty());
    EXPECT_EQ(HXFPreferencesCopyDictionaryWithContentsOfFile("", &error), std::nullopt);
    EXPECT_EQ(error, "Cannot make a file location from the path ''.");

    // The arguments are the folder, the key and the file name without ".plist".
    EXPECT_EQ(HXFPreferencesCopyValueDirectlyFromFile(folder, "a", "list"), orvo::Value(1));
    EXPECT_EQ(HXFPreferencesCopyValueDirectlyFromFile(folder, "a", "array"), std::nullopt);
}

TEST_F(PreferencesTest, TheSystemVersionCombinesUpToThreeParts) {
    struct VersionCase {
        std::string productVersion;
        std::uint32_t number;
    };
    // Each part gets its own bits: 17.4.1 becomes 0x110401, and missing parts count as zero, so
    // "9" becomes 0x090000.
    const std::vector<VersionCase> cases = {
        {"17.4.1", 17u << 16 | 4u << 8 | 1u}, {"12.4", 12u << 16 | 4u << 8}, {"9", 9u << 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productVersion);
        // Without this reset the number from the first case would be returned for the later ones.
        HXFSystemVersionResetForTesting();
        writePlist(orvo::DeviceRoot::path("/System/version.plist"),
                   orvo::Dictionary{{"productVersion", c.productVersion}, {"build", "1A1"}});
        EXPECT_EQ(HXFSystemVersion(), c.number);
        // The key changes its first letter to upper case, and "build" is not passed on.
        EXPECT_EQ(HXFCopySystemVersionDictionary(),
                  (orvo::Dictionary{{"ProductVersion", c.productVersion}}));
    }
    // The file changes with no reset in between, so the number must still come from the last case,
    // "9".
    writePlist(orvo::DeviceRoot::path("/System/version.plist"),
               orvo::Dictionary{{"productVersion", "1.0"}});
    EXPECT_EQ(HXFSystemVersion(), 9u << 16) << "the number is kept once computed";
}

TEST_F(PreferencesTest, ProcessNamesComeFromTheKernel) {
    const auto name = HXFCopyProcessNameForPID(::getpid());
    ASSERT_TRUE(name);
    // Linux keeps at most 15 characters of a process name, so a longer test binary name is cut
    // before comparing.
    EXPECT_EQ(*name, std::string(program_invocation_short_name).substr(0, 15));
    EXPECT_EQ(HXFCopyProcessNameForPID(-1), std::nullopt);
}

}  // namespace
