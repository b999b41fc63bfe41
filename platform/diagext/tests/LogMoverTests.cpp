/*
 * Runs the log mover on real files below a temporary device root and checks what lands in the user
 * folder and what stays in the system folder. The fixture creates both folders, each test fills
 * them and calls moveSystemLogs, and the checks then read both sides. A file left behind matters
 * as much as one moved, since a refused file must neither vanish nor overwrite another.
 */
#include "platform/diagext/LogMover.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace orvo::diagext {
namespace {

// The marker for an unreadable file differs from an empty string, so a comparison can tell a
// missing file from an empty one.
std::string textOf(const std::filesystem::path& path) {
    Result<Data> bytes = Files::read(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

class LogMoverFilesTest : public ::testing::Test {
protected:
    LogMoverFilesTest() {
        DeviceRoot::setForTesting(root_.path().string());
        system_ = DeviceRoot::path(LogMover::kSystemLogFolder);
        user_ = DeviceRoot::path(LogMover::kUserLogFolder);
        EXPECT_THAT(Files::createDirectory(system_), IsOk());
        EXPECT_THAT(Files::createDirectory(user_), IsOk());
    }
    ~LogMoverFilesTest() override { DeviceRoot::setForTesting(""); }

    // A failed ASSERT leaves this helper but not the test that called it; the test is marked as
    // failed and runs on.
    void write(const std::filesystem::path& path, const std::string& text) {
        ASSERT_THAT(Files::writeAtomically(path, text), IsOk());
    }

    testing::TemporaryFolder root_;
    testing::TemporaryFolder outside_;
    std::filesystem::path system_;
    std::filesystem::path user_;
};

TEST_F(LogMoverFilesTest, MovesRegularFilesOnlyAndNeverReplacesOne) {
    for (const char* name : {"stacks+a-hang-1.ips", "crash.log", "kept.ips", ".partial.ips",
                             "capture.arhang", "capture.arhang.processing"}) {
        write(system_ / name, std::string("new ") + name);
    }
    write(user_ / "kept.ips", "already there");
    write(outside_.path() / "secret", "outside");
    // The link has a movable name and a readable target, so its being a link is what must keep it
    // in place.
    ASSERT_EQ(::symlink((outside_.path() / "secret").c_str(), (system_ / "link.ips").c_str()), 0);
    ASSERT_THAT(Files::createDirectory(system_ / "folder.ips"), IsOk());

    EXPECT_TRUE(LogMover::moveSystemLogs());

    struct Case {
        const char* name;
        bool moved;
    };
    // kept.ips stays because the user folder already holds that name. The hidden file, both
    // capture names, the link and the folder stay because of their name or kind.
    for (const Case& c : std::vector<Case>{{"stacks+a-hang-1.ips", true},
                                           {"crash.log", true},
                                           {"kept.ips", false},
                                           {".partial.ips", false},
                                           {"capture.arhang", false},
                                           {"capture.arhang.processing", false},
                                           {"link.ips", false},
                                           {"folder.ips", false}}) {
        EXPECT_EQ(Files::exists(system_ / c.name), !c.moved) << c.name;
    }
    EXPECT_EQ(textOf(user_ / "stacks+a-hang-1.ips"), "new stacks+a-hang-1.ips");
    EXPECT_EQ(textOf(user_ / "kept.ips"), "already there");
    EXPECT_FALSE(Files::exists(user_ / "link.ips"));
    EXPECT_EQ(textOf(outside_.path() / "secret"), "outside");
}

TEST_F(LogMoverFilesTest, MovesOnlyTheNamedKindsAndMakesTheUserFolder) {
    // Without the user folder the move can succeed only if the mover creates it.
    ASSERT_THAT(Files::remove(user_), IsOk());
    write(system_ / "a.ips", "a");
    write(system_ / "b.log", "b");
    // The name ends in "ips" but has no dot, so matching the bare ending instead of the extension
    // would move it by mistake.
    write(system_ / "cips", "c");
    EXPECT_TRUE(LogMover::moveSystemLogs(std::vector<std::string>{"ips"}));
    EXPECT_TRUE(Files::exists(user_ / "a.ips"));
    EXPECT_TRUE(Files::exists(system_ / "b.log"));
    EXPECT_TRUE(Files::exists(system_ / "cips"));
}

}  // namespace
}  // namespace orvo::diagext
