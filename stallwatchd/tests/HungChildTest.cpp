/*
 * Runs the daemon against a real child process that blocks its main thread, and follows the result
 * from the capture file down to the name of the blocking function. The daemon has to be running
 * with stackshots switched on before the child starts and its app state is posted. The test then
 * polls the crash log folder, splits the file with readBlocks(), decodes the stackshot and looks
 * up the frames of the child's main thread.
 */
#include <gtest/gtest.h>

#include "platform/kernel/StackUnwinder.h"
#include "platform/notify/AppStateService.h"
#include "stallwatchd/CaptureFile.h"
#include "stallwatchd/tests/ChildProcess.h"
#include "stallwatchd/tests/DaemonFixture.h"
#include "stallwatchd/tests/StackshotReader.h"

namespace {

using namespace stallwatch;
using orvo::Value;

class HungChildTest : public DaemonFixture {};

// Splits a capture file into (type, payload) pairs. After the file header, each block is a 4-byte
// type, a 4-byte length and the payload, and the length includes those 8 bytes: 56 means 48 bytes
// of payload and a next block 56 further on. An unreadable file gives an empty list.
std::vector<std::pair<std::uint32_t, std::string>> readBlocks(const std::string& path) {
    auto bytes = orvo::Files::read(path).valueOr(orvo::Data{});
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::pair<std::uint32_t, std::string>> blocks;
    for (std::size_t at = kArtraceHeaderSize; at + 8 <= text.size();) {
        std::uint32_t type = 0;
        std::uint32_t length = 0;
        std::memcpy(&type, text.data() + at, 4);
        std::memcpy(&length, text.data() + at + 4, 4);
        // Stops at a block that is not fully there, as in a file still being written. A length
        // below 8 would make the payload size wrap around, and 0 would keep the loop in place.
        if (length < 8 || at + length > text.size()) {
            break;
        }
        blocks.emplace_back(type, text.substr(at + 8, length - 8));
        at += length;
    }
    return blocks;
}

TEST_F(HungChildTest, HungRunLoopIsCapturedWithFramesNamingTheBlockingFunction) {
    writePreferences(
        {{"StallWatchEnabled", Value(true)}, {"StallWatchTakeStackshots", Value(true)}});
    startDaemon();
    // The hang lasts 6 s, longer than the 5 s the test waits for a capture.
    ChildProcess child(STALLWATCHD_TEST_APP,
                       {"--delay-checkin", "200", "--hang-after", "300", "--hang-for", "6000"},
                       sandbox_.root().string());
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(orvo::AppStateService::post(
        {{orvo::AppStateService::kStateKey, Value(8)},
         {orvo::AppStateService::kIsExtensionKey, Value(0)},
         {orvo::AppStateService::kProcessIdentifierKey, Value(static_cast<int>(child.pid()))}}));

    auto folder = orvo::DeviceRoot::path(kCrashLogFolder);
    std::string capture;
    ASSERT_TRUE(orvo::runMainUntil(
        [&] {
            for (const auto& name :
                 orvo::Files::list(folder).valueOr(std::vector<std::string>{})) {
                // The file grows as the episode goes on; three blocks mean that the first capture
                // is complete, and only that one is used below.
                if (name.ends_with(".arhang") && readBlocks(folder + "/" + name).size() >= 3) {
                    capture = folder + "/" + name;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(5)));
    EXPECT_NE(capture.find("/stacks+stallwatchd-tes-hang-"), std::string::npos) << capture;

    auto blocks = readBlocks(capture);
    ASSERT_EQ(blocks[0].first, ARTRACE_BLOCK_STACKSHOT);
    // The last eight bytes of the payload are not part of the stackshot.
    auto processes = StackshotReader::read(blocks[0].second.substr(0, blocks[0].second.size() - 8));
    ASSERT_TRUE(processes.contains(child.pid()));
    const auto& hung = processes[child.pid()];
    // The name is cut to 15 characters, here and in the file name.
    EXPECT_EQ(hung.name, "stallwatchd-tes");
    EXPECT_GT(hung.loadInfos, 0u);
    EXPECT_TRUE(processes.contains(::getpid()));  // every process, the daemon's own too
    // The main thread (tid = pid) is blocked in the known function: one of its frames names it.
    ASSERT_TRUE(hung.userFramesByThread.contains(static_cast<std::uint64_t>(child.pid())));
    const auto& frames = hung.userFramesByThread.at(static_cast<std::uint64_t>(child.pid()));
    ASSERT_FALSE(frames.empty());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // If a call is the last instruction of its function, the return address already lies in
        // the next one; one byte less stays inside the caller. Frame 0 is the current position and
        // is used as it is.
        auto pc = i == 0 ? frames[i] : frames[i] - 1;  // return addresses point past the call
        names.push_back(orvo::StackUnwinder::nameOf(child.pid(), pc).value_or("?"));
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "hangInKnownFunction"), names.end())
        << ::testing::PrintToString(names);
    // The text stops before the duration, which varies from run to run in real time.
    EXPECT_NE(blocks[2].second.find("Exception Code:      0x00badbad\nReason:              "
                                    "StallWatch runloop timeout: +stallwatchd-tes "),
              std::string::npos);
    // Stopped only now, because nameOf() looks the frames up by the child's pid.
    child.stop();
}

}  // namespace
