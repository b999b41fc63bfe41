/*
 * Checks what the daemon does as it starts: the layout of its state file, its refusal of a
 * symbolic link in that place, the device lines built for report headers, and the rule that one
 * daemon runs at a time. The tests work inside the sandbox directory of DaemonFixture. Where a
 * daemon runs, they compare two views of the same table, the live one through slot() and the bytes
 * of the file through stateBytes().
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/core/Files.h"
#include "stallwatchd/HeaderStrings.h"
#include "stallwatchd/tests/DaemonFixture.h"

namespace {

using namespace stallwatch;

class StartupTest : public DaemonFixture {
protected:
    std::string statePath() const {
        return (sandbox_.root() / "var/tmp/Stallwatch.state").string();
    }
    // A failed read gives an empty vector, so callers check the size before they rely on the
    // contents.
    std::vector<std::uint8_t> stateBytes() {
        auto bytes = orvo::Files::read(statePath());
        return bytes.valueOr(orvo::Data{});
    }
};

// Copies the value out because an offset need not suit the alignment of T. The caller must keep
// offset plus sizeof(T) within the bytes.
template <typename T>
T at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST_F(StartupTest, StateFileIsRewrittenWithTheFixedLayoutWhateverWasThere) {
    std::filesystem::create_directories(sandbox_.root() / "var/tmp");
    {
        // The scope closes the stream, so the old contents are on disk before the daemon starts.
        // They are longer than the new file and not zero, so leftovers would show in the size or
        // in the checks below.
        std::ofstream old(statePath(), std::ios::binary);
        old << std::string(20000, '\x5a');  // a larger file of an earlier run
    }
    startDaemon();

    auto bytes = stateBytes();  // read through the file while the daemon has it mapped
    // A 64-byte header and 120 slots of 136 bytes: 64 + 16,320 = 16,384.
    ASSERT_EQ(bytes.size(), 16384u);
    EXPECT_EQ(at<std::uint32_t>(bytes, 0), 0xF15E5A1Eu);
    EXPECT_EQ(at<std::uint32_t>(bytes, 4), 1u);
    EXPECT_EQ(at<std::uint32_t>(bytes, 8), 0u);
    EXPECT_EQ(at<std::uint32_t>(bytes, 12), 120u);
    for (std::size_t offset = 16; offset < 64; ++offset) {
        ASSERT_EQ(bytes[offset], 0) << offset;
    }
    for (std::size_t slot = 0; slot < 120; ++slot) {
        // In a free slot the pid, at bytes 96 to 99, is -1 and every other byte is 0.
        std::size_t base = 64 + slot * 136;
        ASSERT_EQ(at<std::int32_t>(bytes, base + 96), -1) << slot;
        for (std::size_t offset = 0; offset < 136; ++offset) {
            if (offset < 96 || offset >= 100) {
                ASSERT_EQ(bytes[base + offset], 0) << slot << " " << offset;
            }
        }
    }
    // The word struct is needed because stat is also the name of the function.
    struct stat status {};
    ASSERT_EQ(::stat(statePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_TRUE(logged("Re-initialize state file contents."));
    EXPECT_TRUE(logged("State file set up complete."));
    EXPECT_TRUE(logged("Waiting for new clients"));

    // A slot written by the daemon shows in the file at its offsets.
    slot(3).pid = 4242;
    std::memcpy(slot(3).name, "Velmar", 6);
    bytes = stateBytes();
    // Slot 3 starts at 64 + 3 * 136 = 472, which puts its pid at 568 and its name at 572. The name
    // was copied without a NUL; the zeroed bytes after it end the string.
    EXPECT_EQ(at<std::int32_t>(bytes, 64 + 3 * 136 + 96), 4242);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 64 + 3 * 136 + 100),
              "Velmar");
}

// Following the link would overwrite a file elsewhere, so the start has to fail and the target
// must keep its text.
TEST_F(StartupTest, StateFileBehindALinkIsRefusedAndItsTargetKept) {
    std::filesystem::create_directories(sandbox_.root() / "var/tmp");
    auto target = sandbox_.root() / "precious";
    {
        std::ofstream out(target);
        out << "keep me";
    }
    std::filesystem::create_symlink(target, statePath());
    auto daemon = Daemon::start();
    ASSERT_FALSE(daemon);
    EXPECT_TRUE(logged("Error creating file " + statePath()));
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

// Calls HeaderStrings::build() directly, without a daemon, once per combination of device answers
// and carrier bundle. The UDID appears just when the bundle exists and the service answers.
TEST_F(StartupTest, HeaderLinesFollowTheDeviceAndAlwaysEndWithinTheirBuffers) {
    struct Case {
        const char* name;
        orvo::DeviceProperties::Answers answers;
        bool carrierBundle;
        std::string deviceKeyLine;
        std::string udidLine;
    };
    using Mode = orvo::DeviceProperties::Answers::Mode;
    const std::string longKey(300, 'K');
    const std::vector<Case> cases{
        {"no bundle",
         {Mode::normal, false, {}, "UD1", "INV1"},
         false,
         "Pellowtracker Key:   INV1\n",
         "NO UDID\n"},
        {"bundle",
         {Mode::normal, false, {}, "UD1", "INV1"},
         true,
         "Pellowtracker Key:   INV1\n",
         "UDID:                UD1\n"},
        {"empty service", {Mode::empty, false, {}, "UD1", "INV1"}, true, "", "NO UDID\n"},
        {"long key",
         {Mode::normal, false, {}, std::nullopt, longKey},
         false,
         ("Pellowtracker Key:   " + longKey).substr(0, 99),
         "NO UDID\n"},
    };
    auto bundle =
        sandbox_.root() / "TolvaneInternal/Library/PreferenceBundles/Carrier Settings.bundle";
    for (const auto& c : cases) {
        // Each case starts without the bundle, so its result does not depend on the case before
        // it.
        std::filesystem::remove_all(bundle);
        if (c.carrierBundle) {
            std::filesystem::create_directories(bundle);
        }
        orvo::DeviceProperties::setAnswersForTesting(c.answers);
        auto strings = HeaderStrings::build();
        EXPECT_EQ(std::string(strings.deviceKeyLine), c.deviceKeyLine) << c.name;
        EXPECT_EQ(std::string(strings.udidLine), c.udidLine) << c.name;
        EXPECT_EQ(strings.deviceKeyLine[99], '\0') << c.name;
        EXPECT_TRUE(
            std::string(strings.bugTypeLine).starts_with("{\"bug_type\":\"188\",\"os_version\":\""))
            << c.name;
        EXPECT_TRUE(std::string(strings.bugTypeLine).ends_with("\"}\n")) << c.name;
    }
}

TEST_F(StartupTest, ASecondDaemonRefusesToStartAndLeavesTheFirstOnesStateAlone) {
    startDaemon();
    // Marks the table: if the second start initialized the file again, this pid would be lost.
    slot(5).pid = 777;  // the running daemon's live table
    const auto before = stateBytes();
    // Without this, two failed reads would compare as equal and the later checks would prove
    // nothing.
    ASSERT_EQ(before.size(), 16384u);

    auto second = stallwatch::Daemon::start();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, EBUSY);
    EXPECT_TRUE(logged("another stallwatchd is already running"));
    EXPECT_EQ(stateBytes(), before);
    EXPECT_EQ(slot(5).pid, 777);

    // The program itself says why on stderr and exits non-zero (a hang here means it kept going).
    const std::string command = "ORVO_ROOT='" + sandbox_.root().string() + "' timeout 20 '" +
                                STALLWATCHD_PROGRAM + "' 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, child)) {
        output += buffer;
    }
    // pclose() waits for the child and returns a wait status, which has to be unpacked before it
    // is compared. If the time limit strikes, timeout exits with 124, not 1.
    const int status = ::pclose(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("another stallwatchd is already running"), std::string::npos) << output;
    EXPECT_EQ(stateBytes(), before);

    struct stat info {};
    const auto lockPath = sandbox_.root() / "var/run/stallwatchd/stallwatchd.lock";
    ASSERT_EQ(::stat(lockPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(lockPath.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The first daemon must be gone before the next start. The new one sets up the table afresh,
    // so the 777 in slot 5 is gone.
    daemon_.reset();  // once the first has ended, a start succeeds
    startDaemon();
    EXPECT_EQ(slot(5).pid, INVALID_PID);
}

}  // namespace
