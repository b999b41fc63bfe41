/*
 * Checks the log's output to the byte: time prefix, name of the calling operation, message and
 * level filter. The macros take the caller from the function signature, so small sample callers of
 * different kinds are defined first. Every fixture test runs with a fixed virtual clock and reads
 * the level from user defaults, while captured() collects what is written to standard output. The
 * last test feeds signature texts straight to the name parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Clock.h"
#include "platform/defaults/UserDefaults.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// A class of the app that logs from an instance operation, a class-level one and a lambda.
class QVKSampleLogger {
public:
    void refreshProjects(int count) { QVK_LOG_DEBUG("refreshed %d projects for %@", count, "p1"); }
    static void classLevel() { QVK_LOG_ERROR("class-level %s", "failure"); }
    void insideBlock() {
        // The log call sits in the lambda's own call operator, yet the line must carry the name of
        // the enclosing member function.
        auto block = [] { QVK_LOG_INFO("from a block"); };
        block();
    }
};

// Has no class, so the log names its caller Unknown.
void plainFunction() {
    QVK_LOG_WARN("plain");
}

// The order runs from the lowest threshold to the highest, so the written lines form a prefix of
// E, W, I, D.
void logAtEveryLevel() {
    QVK_LOG_ERROR("E");
    QVK_LOG_WARN("W");
    QVK_LOG_INFO("I");
    QVK_LOG_DEBUG("D");
}

class LogTest : public ::testing::Test {
protected:
    // Without the fixed time the exact prefix could not be compared. The shared constants are
    // reset so that nothing set up by an earlier test carries over.
    LogTest() {
        QVKSharedConstants::resetForTesting();
        orvo::Clock::useVirtual(orvo::Date(1'700'000'000.0));  // 2023-11-14 22:13:20 UTC
    }

    // A failed assertion returns from this helper and not from the test that called it. Such
    // assertions also need a function that returns void.
    static void setLevel(std::int64_t level) {
        ASSERT_THAT(orvo::UserDefaults::standard()->set("LogLevel", level), IsOk());
    }

    template <typename F>
    static std::string captured(F&& f) {
        ::testing::internal::CaptureStdout();
        // Only output written while f runs is collected, so any set-up that may log belongs
        // outside it.
        f();
        return ::testing::internal::GetCapturedStdout();
    }

    DeviceSandbox sandbox_;
};

TEST_F(LogTest, WritesTheExactLine) {
    // Debug lines need level 4; at 3 the captured text would be empty.
    setLevel(4);
    QVKSampleLogger logger;
    // The clock's 22:13 is shown as 10:13 PM, with a narrow no-break space (U+202F) before PM that
    // an ordinary space would not match.
    EXPECT_EQ(captured([&] { logger.refreshProjects(3); }),
              "11/14/23, 10:13\u202fPM QVK: -[QVKSampleLogger refreshProjects] - "
              "refreshed 3 projects for p1\n");
}

TEST_F(LogTest, NamesTheCallingOperation) {
    setLevel(4);
    QVKSampleLogger logger;
    // A static member is marked with a plus sign and an instance member with a minus sign.
    EXPECT_NE(captured(&QVKSampleLogger::classLevel)
                  .find("QVK: +[QVKSampleLogger classLevel] - class-level failure\n"),
              std::string::npos);
    EXPECT_NE(captured([&] {
                  logger.insideBlock();
              }).find("QVK: -[QVKSampleLogger insideBlock] - from a block\n"),
              std::string::npos);
    EXPECT_NE(captured(plainFunction).find("QVK: Unknown - plain\n"), std::string::npos);
}

TEST_F(LogTest, LevelThresholds) {
    struct Case {
        std::optional<std::int64_t> level;
        std::vector<std::string> written;
    };
    // A message is written when the level reaches its threshold: 1 for errors, up to 4 for debug.
    // Hence 9 behaves like 4, and -3 like 0 or an unset level.
    const Case cases[] = {
        {std::nullopt, {}},
        {-3, {}},
        {0, {}},
        {1, {"E"}},
        {2, {"E", "W"}},
        {3, {"E", "W", "I"}},
        {4, {"E", "W", "I", "D"}},
        {9, {"E", "W", "I", "D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level ? std::to_string(*c.level) : "unset");
        if (c.level) {
            setLevel(*c.level);
        } else {
            ASSERT_THAT(orvo::UserDefaults::standard()->remove("LogLevel"), IsOk());
        }
        const std::string out = captured(logAtEveryLevel);
        std::string expected;
        for (const auto& m : c.written) {
            expected += "11/14/23, 10:13\u202fPM QVK: Unknown - " + m + "\n";
        }
        // The whole output is compared, so a line too many fails just as a missing one does.
        EXPECT_EQ(out, expected);
        // The level is returned as stored, not clamped: 9 stays 9 and -3 stays -3, while unset
        // reads as 0.
        EXPECT_EQ(QVKLog::logLevel(), c.level.value_or(0));
    }
}

TEST(LogCallerText, FromFunctionSignatures) {
    // The rows cover several spellings of lambdas and anonymous namespaces. Colons inside return
    // types and parameters must not be taken for the class, a trailing bracket with template
    // arguments is dropped, and a function whose only scope is an anonymous namespace counts as
    // having no class.
    const std::pair<const char*, const char*> cases[] = {
        {"void QVKData::refreshProjects()", "-[QVKData refreshProjects]"},
        {"static void QVKData::sharedInstance()", "+[QVKData sharedInstance]"},
        {"void QVKData::refreshBugForm(std::shared_ptr<QVKBugForm>, std::function<void(int)>)",
         "-[QVKData refreshBugForm]"},
        {"QVKData::refreshProjects()::<lambda()>", "-[QVKData refreshProjects]"},
        {"void QVKData::refreshProjects()::<lambda(const orvo::Value&)>",
         "-[QVKData refreshProjects]"},
        {"std::map<std::string, int> QVKForm::table() const", "-[QVKForm table]"},
        {"void QVKBox<T>::open() [with T = int]", "-[QVKBox<T> open]"},
        {"QVKData::QVKData()", "-[QVKData QVKData]"},
        {"void plainFunction()", "Unknown"},
        {"void {anonymous}::helper(int)", "Unknown"},
        {"auto QVKData::refreshProjects()::(anonymous class)::operator()(int) const",
         "-[QVKData refreshProjects]"},
        {"void QVKBox<int>::open() [T = int]", "-[QVKBox<int> open]"},
        {"static void (anonymous namespace)::QVKForm::table()", "+[QVKForm table]"},
        {"void (anonymous namespace)::helper(int)", "Unknown"},
        {"int main(int, char**)", "Unknown"},
        {"", "Unknown"},
    };
    for (const auto& [signature, expected] : cases) {
        EXPECT_EQ(QVKLog::callerText(signature), expected) << signature;
    }
}

}  // namespace
