/*
 * Follows a log message from the call to its destination. The level gives a mask of kinds that the
 * HXF_LOG macros respect; a message is then formatted into one line with kind, text, tag,
 * function, file, line and thread, and goes to the system log, to standard error or to a file as
 * well as the system log. Level, destination and file path come from the preferences unless a
 * dictionary override is set. The sandbox catches the system log: its records hold the whole line,
 * its messages the text alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXFLogSettings.h"
#include "sso/core/HXFProfile.h"
#include "sso/tests/SsoSandbox.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace {

using orvo::PreferenceStore;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Writes to the store directly and not through the setters, because the tests also need values
// that the setters refuse, such as destination 3. An empty optional stands for no stored value.
void storePreference(const char* key, std::optional<orvo::Value> value) {
    PreferenceStore::setValue(key, std::move(value), kHXFLogPreferencesAppID,
                              PreferenceStore::User::current(), PreferenceStore::Host::any());
}

// Logs one message of every kind the way the library's call sites do.
void logEveryKind() {
    // The bounds are inclusive: kinds run from 0 for emergency to 8 for profile.
    for (std::uint32_t kind = kHXFLogKindEmergency; kind <= kHXFLogKindProfile; ++kind) {
        HXF_LOG(kind, "kind %u", kind);
    }
}

// A file that cannot be opened gives an empty string, so a missing log file shows up as a failed
// text match.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogTest : public ::testing::Test {
protected:
    SsoSandbox sandbox_;
};

// Bit n of `mask` stands for kind n, and `written` lists the messages that pass it. For example,
// 0x10F has bits 0 to 3 and bit 8 set, which gives "kind 0" to "kind 3" and "kind 8".
struct LevelCase {
    std::optional<orvo::Value> storedLevel;
    std::uint32_t level;
    std::uint32_t mask;
    std::vector<std::string> written;
};

// Higher levels do not simply add kinds: level 3 drops kinds 4 and 5 of level 2 and brings in kind
// 8. A level stored as text is read as a number, and 9 and -1 lie outside 0 to 5 and give level 2,
// the same as no stored value.
TEST_F(LogTest, TheLevelChoosesTheKindsThatAreWritten) {
    const std::vector<LevelCase> cases = {
        {std::nullopt, 2, 0x03F, {"kind 0", "kind 1", "kind 2", "kind 3", "kind 4", "kind 5"}},
        {orvo::Value(0), 0, 0x000, {}},
        {orvo::Value(1), 1, 0x00F, {"kind 0", "kind 1", "kind 2", "kind 3"}},
        {orvo::Value("3"), 3, 0x10F, {"kind 0", "kind 1", "kind 2", "kind 3", "kind 8"}},
        {orvo::Value(4),
         4,
         0x17F,
         {"kind 0", "kind 1", "kind 2", "kind 3", "kind 4", "kind 5", "kind 6", "kind 8"}},
        {orvo::Value(5),
         5,
         0x1FF,
         {"kind 0", "kind 1", "kind 2", "kind 3", "kind 4", "kind 5", "kind 6", "kind 7",
          "kind 8"}},
        {orvo::Value(9), 2, 0x03F, {"kind 0", "kind 1", "kind 2", "kind 3", "kind 4", "kind 5"}},
        {orvo::Value(-1), 2, 0x03F, {"kind 0", "kind 1", "kind 2", "kind 3", "kind 4", "kind 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedLevel ? c.storedLevel->description() : "no level stored");
        storePreference(kHXFLogPreferencesKeyLogLevel, c.storedLevel);
        EXPECT_EQ(HXFLogSettingsGetLevel(), c.level);
        EXPECT_EQ(HXFLogSettingsGetLevelMask(), c.mask);
        logEveryKind();
        // Reading the messages empties the sandbox, so each case is compared with its own output
        // only.
        EXPECT_EQ(sandbox_.messages(), c.written);
    }
}

TEST_F(LogTest, KindsHaveTheirNamesAndSystemLogPriorities) {
    storePreference(kHXFLogPreferencesKeyLogLevel, orvo::Value(5));
    logEveryKind();
    // Kind 12 has no bit in the level 5 mask 0x1FF, yet a direct call of HXFLog still writes it.
    // Being past the table of names, it is called UNKNOWN and gets priority 5.
    HXFLog(12, "caller", "file.cpp", 1, nullptr, "beyond the table");
    // Priorities follow the kind up to NOTICE and then stay at 5, so INFO, DEBUG and PROFILE are
    // sent no lower than a notice.
    const std::vector<std::pair<std::string, int>> expected = {
        {"EMERGENCY", 0}, {"ALERT", 1}, {"CRITICAL", 2}, {"ERROR", 3},   {"WARNING", 4},
        {"NOTICE", 5},    {"INFO", 5},  {"DEBUG", 5},    {"PROFILE", 5}, {"UNKNOWN", 5}};
    std::vector<std::pair<std::string, int>> sent;
    for (const auto& record : sandbox_.records()) {
        EXPECT_EQ(record.facility, "HXUnknown");
        // The line starts with the name of its kind, which ends at the first colon.
        sent.emplace_back(record.message.substr(0, record.message.find(':')), record.priority);
    }
    EXPECT_EQ(sent, expected);
}

TEST_F(LogTest, TheLineNamesTagFunctionFileLineAndThread) {
    // The given tag becomes the facility and stands again inside the angle brackets. Of the file
    // path only the last component is kept, and %@ takes a string or a Value where %d takes a
    // number.
    HXFLog(kHXFLogKindError, "HXFDecodeBase64", "/src/sso/core/HXFEncoding.cpp", 42, "Passvane",
           "decoded %d of %@", 3, std::string("four"));
    // A null tag is replaced by HXUnknown in both places.
    HXFLogObj(kHXFLogKindWarning, "-[HXMSignInDialog show]", "HXMSignInDialog.cpp", 7, nullptr,
              std::string_view("shown %@"), orvo::Value(1));
    using Record = orvo::SystemLog::Record;
    EXPECT_THAT(
        sandbox_.records(),
        ElementsAre(
            AllOf(Field(&Record::facility, "Passvane"),
                  Field(&Record::message,
                        MatchesRegex("ERROR: decoded 3 of four <Passvane:HXFDecodeBase64, "
                                     "HXFEncoding\\.cpp:42, Thread:0x[0-9a-f]+>"))),
            AllOf(Field(&Record::facility, "HXUnknown"),
                  Field(&Record::message,
                        MatchesRegex("WARNING: shown 1 <HXUnknown:-\\[HXMSignInDialog show\\], "
                                     "HXMSignInDialog\\.cpp:7, Thread:0x[0-9a-f]+>")))));
}

// Errors are written at the default level, so the empty record list is due to the formats alone.
TEST_F(LogTest, NoFormatOrAFormatThatIsNotUtf8WritesNothing) {
    HXFLog(kHXFLogKindError, "f", "f.cpp", 1, nullptr, nullptr);
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, so the
    // format is not valid UTF-8.
    HXFLog(kHXFLogKindError, "f", "f.cpp", 1, nullptr, "bad \xC3\x28 bytes");
    HXFLogObj(kHXFLogKindError, "f", "f.cpp", 1, nullptr, std::nullopt);
    HXFLogImpl(kHXFLogKindError, "f", "f.cpp", 1, nullptr, std::nullopt);
    EXPECT_TRUE(sandbox_.records().empty());
}

TEST_F(LogTest, StandardErrorGetsTheSameLineAndOtherDestinationsNothing) {
    storePreference(kHXFLogPreferencesKeyLogDestination, orvo::Value(1));
    ::testing::internal::CaptureStderr();
    HXF_LOG_ERROR("to standard error");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The function is TestBody because that is the name googletest gives the function behind a
    // test's braces. Unlike a system log record, the printed line ends with a newline.
    EXPECT_THAT(printed, MatchesRegex("ERROR: to standard error <HXUnknown:TestBody, "
                                      "LogTests\\.cpp:[0-9]+, Thread:0x[0-9a-f]+>\n"));
    EXPECT_TRUE(sandbox_.records().empty());

    // Destination 3 is outside the range that the setter accepts. Stored directly, it silences the
    // message altogether, with no fallback to the system log.
    storePreference(kHXFLogPreferencesKeyLogDestination, orvo::Value(3));
    ::testing::internal::CaptureStderr();
    HXF_LOG_ERROR("to nowhere");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(sandbox_.records().empty());
}

TEST_F(LogTest, TheLogFileIsAppendedToAndPrivateToTheUser) {
    orvo::testing::TemporaryFolder folder;
    const auto path = folder.path() / "Passvane.log";
    storePreference(kHXFLogPreferencesKeyLogDestination, orvo::Value(2));
    storePreference(kHXFLogPreferencesKeyLogFilePath, orvo::Value(path.string()));
    // With the umask at 0, the mode of the new file is exactly what the library asks for. Under a
    // umask of 077, even a file created with 0666 would come out as 0600 and the check would prove
    // nothing.
    const mode_t previous = ::umask(0);
    HXF_LOG_ERROR("first");
    HXF_LOG_ERROR("second");
    ::umask(previous);

    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Masking with 07777 drops the file type bits and leaves the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const std::string text = readFile(path);
    EXPECT_THAT(text, HasSubstr("HXUnknown["));
    EXPECT_THAT(text, HasSubstr("<Error>: ERROR: first <HXUnknown:TestBody"));
    EXPECT_LT(text.find("first"), text.find("second"));
    // The file comes in addition to the system log, which receives both messages too.
    EXPECT_THAT(sandbox_.messages(), ElementsAre("first", "second"));
}

TEST_F(LogTest, ATildePathIsExpandedOnlyWhileHomeDirectoryAccessIsOn) {
    storePreference(kHXFLogPreferencesKeyLogDestination, orvo::Value(2));
    const auto logs = std::filesystem::path(orvo::DeviceRoot::libraryPath()) / "Logs";
    // No path is stored here, so the default file Logs/Passvane.log below the library folder is
    // used. Its folder is created first.
    ASSERT_THAT(orvo::Files::createDirectory(logs), IsOk());
    HXF_LOG_ERROR("into the default file");
    EXPECT_THAT(readFile(logs / "Passvane.log"), HasSubstr("into the default file"));

    // Without home directory access the file is left alone, although the destination is still 2,
    // and the message reaches only the system log.
    HXFSetHomedirAccess(false);
    HXFLog(kHXFLogKindError, "f", "f.cpp", 1, nullptr, "system log only");
    EXPECT_THAT(readFile(logs / "Passvane.log"), ::testing::Not(HasSubstr("system log only")));
    EXPECT_THAT(sandbox_.messages(), ElementsAre("into the default file", "system log only"));
}

TEST_F(LogTest, SettersWriteThePreferencesWithinTheirRanges) {
    HXFLogSettingsSetLevel(4);
    // A value out of range is ignored rather than clamped: after 4, setting 6 leaves 4, and after
    // destination 1, setting 3 leaves 1.
    HXFLogSettingsSetLevel(6);
    HXFLogSettingsSetDestination(1);
    HXFLogSettingsSetDestination(3);
    HXFLogSettingsSetFilePath("/tmp/elsewhere.log");
    EXPECT_EQ(HXFLogSettingsGetLevel(), 4u);
    EXPECT_EQ(HXFLogSettingsGetDestination(), 1);
    EXPECT_EQ(HXFLogSettingsGetFilePath(), "/tmp/elsewhere.log");
    // Passing nullopt clears the stored path.
    HXFLogSettingsSetFilePath(std::nullopt);
    EXPECT_EQ(HXFLogSettingsGetFilePath(), std::nullopt);
}

TEST_F(LogTest, OverridesFromADictionaryWinOverThePreferences) {
    storePreference(kHXFLogPreferencesKeyLogLevel, orvo::Value(5));
    storePreference(kHXFLogPreferencesKeyLogFilePath, orvo::Value("/stored.log"));
    // Each entry is judged by itself. The text "1" is taken as level 1, while the refused
    // destination and path leave their settings as they were.
    HXFLogSettingsSynchronizeFromDictionary({{kHXFLogPreferencesKeyLogLevel, "1"},
                                             {kHXFLogPreferencesKeyLogDestination, 7},
                                             {kHXFLogPreferencesKeyLogFilePath, 3}});
    EXPECT_EQ(HXFLogSettingsGetLevel(), 1u);
    EXPECT_EQ(HXFLogSettingsGetDestination(), 0) << "7 is out of range and is not taken";
    EXPECT_EQ(HXFLogSettingsGetFilePath(), "/stored.log") << "a number is not a path";

    // This dictionary has no level, and the level 1 of the first call stays in force, so a later
    // call adds to the overrides. The 0 stored afterwards does not get past it.
    HXFLogSettingsSynchronizeFromDictionary({{kHXFLogPreferencesKeyLogDestination, 1},
                                             {kHXFLogPreferencesKeyLogFilePath, "/override.log"}});
    storePreference(kHXFLogPreferencesKeyLogLevel, orvo::Value(0));
    EXPECT_EQ(HXFLogSettingsGetLevel(), 1u);
    EXPECT_EQ(HXFLogSettingsGetDestination(), 1);
    EXPECT_EQ(HXFLogSettingsGetFilePath(), "/override.log");
}

TEST_F(LogTest, SynchronizingReadsThePreferenceFileOnlyWithHomeDirectoryAccess) {
    const auto path = *PreferenceStore::filePath(
        kHXFLogPreferencesAppID, PreferenceStore::User::current(), PreferenceStore::Host::any());
    ASSERT_THAT(orvo::Files::createDirectory(std::filesystem::path(path).parent_path()), IsOk());
    const auto bytes =
        orvo::PropertyList::write(orvo::Value(orvo::Dictionary{{kHXFLogPreferencesKeyLogLevel, 3}}),
                                  orvo::PropertyList::Format::Xml);
    // The file is written directly, not through the preference store, so only a synchronizing call
    // that reads the file can bring in level 3.
    ASSERT_THAT(orvo::Files::writeAtomically(path, *bytes), IsOk());

    HXFSetHomedirAccess(false);
    EXPECT_FALSE(HXFLogSettingsSynchronizeWithPreferences());
    HXFSetHomedirAccess(true);
    EXPECT_TRUE(HXFLogSettingsSynchronizeWithPreferences());
    HXFSetHomedirAccess(false);
    EXPECT_EQ(HXFLogSettingsGetLevel(), 3u) << "the override holds without the store";
}

TEST_F(LogTest, ProfilingLogsBracesNamesAndTheDuration) {
    // With the virtual clock time moves only through advance, so the durations are exact: 1500 ms
    // prints as 1.5 seconds and 250 ms as 0.25.
    orvo::Clock::useVirtual();
    const double start = HXFProfileStart("load", "Loader.cpp", 10, nullptr, "certificates");
    orvo::Clock::advance(std::chrono::milliseconds(1500));
    // The start time is handed back by the caller, since it is what the duration is measured from.
    HXFProfileEnd("load", "Loader.cpp", 20, nullptr, "certificates", start);
    const double unnamed = HXFProfileStart("load", "Loader.cpp", 30, nullptr, nullptr);
    orvo::Clock::advance(std::chrono::milliseconds(250));
    HXFProfileEnd("load", "Loader.cpp", 40, nullptr, nullptr, unnamed);
    EXPECT_THAT(sandbox_.messages(),
                ElementsAre("<certificates> { ", "} <certificates> duration: 1.5 seconds", "{",
                            "} duration: 0.25 seconds"));
}

}  // namespace
