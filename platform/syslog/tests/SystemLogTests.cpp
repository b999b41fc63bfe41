/*
 * Checks what a connection records and what it writes to an attached file, without sending to
 * syslog(3). The fixture starts a capture before each test body, and the body ends it to compare
 * the records.
 */
#include "platform/syslog/SystemLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/StringFormat.h"
#include "testing/support/TemporaryFolder.h"

namespace {

using orvo::SystemLog;

// Shared setup: a fresh capture for each test, and a temporary folder for the attached file.
class SystemLogTest : public ::testing::Test {
protected:
    SystemLogTest() { SystemLog::startCapturingForTesting(); }
    // The test bodies have already stopped the capture, so this second stop normally returns
    // nothing; it matters when a failed ASSERT leaves the body early. The real clock comes back
    // for later tests.
    ~SystemLogTest() override {
        SystemLog::stopCapturingForTesting();
        orvo::Clock::useReal();
    }

    std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    orvo::testing::TemporaryFolder folder_;
};

TEST_F(SystemLogTest, CapturesMessagesWithFacilityAndPriorityInOrder) {
    SystemLog passvane("Passvane");
    SystemLog other("Other");
    passvane.send(3, "first");
    other.send(5, "second");
    // 42 is above 7, the last severity, so it is recorded as 7.
    passvane.send(42, "out of range");

    const std::vector<SystemLog::Record> expected = {
        {"Passvane", 3, "first"}, {"Other", 5, "second"}, {"Passvane", 7, "out of range"}};
    EXPECT_EQ(SystemLog::stopCapturingForTesting(), expected);
}

TEST_F(SystemLogTest, AnAttachedFileGetsOneRecordPerMessageUntilDetached) {
    // A fixed time makes the stamps predictable: the fraction .25 appears as .250 in both records.
    orvo::Clock::useVirtual(orvo::Date(1'700'000'000.25));
    const auto path = folder_.path() / "attached.log";
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);

    SystemLog log("Passvane");
    log.attachFile(fd);
    log.send(3, "no key");
    log.send(0, "second line");
    log.detachFile();
    // Sent after detaching, so it must appear among the captured records but not in the file.
    log.send(3, "only in the system log");
    ::close(fd);

    const int pid = static_cast<int>(::getpid());
    EXPECT_EQ(readFile(path),
              orvo::formatString("2023-11-14T22:13:20.250Z Passvane[%d] <Error>: no key\n"
                                 "2023-11-14T22:13:20.250Z Passvane[%d] <Emergency>: second line\n",
                                 pid, pid));
    const std::vector<SystemLog::Record> sent = {{"Passvane", 3, "no key"},
                                                 {"Passvane", 0, "second line"},
                                                 {"Passvane", 3, "only in the system log"}};
    EXPECT_EQ(SystemLog::stopCapturingForTesting(), sent) << "the file only copies the log";
}

}  // namespace
