// Requests run in the runner's process: what an extension changes, crashes or never says stays
// out of the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/diagext/ExtensionManager.h"
#include "platform/diagext/Sandbox.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace orvo::diagext {
namespace {

// Waits on a std::future use real time, so this bound also holds in the tests that make
// orvo::Clock virtual.
constexpr auto kPatience = std::chrono::seconds(30);  // only a guard against a hung test

// Each test gets a fresh device root and a manager with the fixture extensions loaded. The device
// root and the clock are process-wide, so they are put back afterwards, or the next test would
// inherit them.
class ExtensionProcessTest : public ::testing::Test {
protected:
    // The root is set before the extensions load, so loading already sees the temporary folder.
    // The check is an EXPECT because a constructor cannot use gtest's ASSERT macros, which return
    // from the function.
    ExtensionProcessTest() : manager_(ORVO_DIAGEXT_FIXTURES_DIR) {
        DeviceRoot::setForTesting(root_.path().string());
        EXPECT_TRUE(manager_.loadExtensions().empty());
    }
    ~ExtensionProcessTest() override {
        Clock::useReal();
        DeviceRoot::setForTesting("");
    }

    // Starts a request; the future is ready once the handler has run.
    std::future<std::vector<AttachmentItem>> start(const std::string& name) {
        // A std::promise cannot be copied, so the handler holds it through a shared pointer. That
        // also keeps it alive after this function has returned, which may be long before the
        // answer comes.
        auto promise = std::make_shared<std::promise<std::vector<AttachmentItem>>>();
        // The name completes the identifier: start("silent") asks the extension
        // orvo.fixture.silent.
        manager_.extensionWithIdentifier("orvo.fixture." + name)
            ->requestAttachments({}, [promise](std::vector<AttachmentItem> items) {
                // A promise takes one value, so a handler that ran twice would throw
                // std::future_error here instead of passing unnoticed.
                promise->set_value(std::move(items));
            });
        return promise->get_future();
    }

    // Declared before the manager, so the folder is destroyed after it and outlives whatever the
    // manager does while shutting down.
    testing::TemporaryFolder root_;
    ExtensionManager manager_;
};

TEST_F(ExtensionProcessTest, TheExtensionRunsInItsContainerAndItsEnvironmentStaysItsOwn) {
    // Copied before the request, because the pointer from getenv need not survive a change to the
    // environment. An unset HOME counts as empty, here and in the comparison at the end.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const int hostFile = ::open("/dev/null", O_RDONLY);  // inheritable, yet not passed on
    ASSERT_GE(hostFile, 0);
    auto answer = start("environment");
    ASSERT_EQ(answer.wait_for(kPatience), std::future_status::ready);
    std::vector<AttachmentItem> items = answer.get();
    ASSERT_EQ(items.size(), 1u);
    Result<Data> bytes = Files::read(items[0].path());
    ASSERT_TRUE(bytes);
    Result<Value> seen = Json::parse(std::string(bytes->begin(), bytes->end()));
    ASSERT_TRUE(seen);

    // The expected path goes through DeviceRoot, so it lies in this test's temporary folder and
    // not in the real /var/mobile.
    const std::string container =
        DeviceRoot::path("/var/mobile/Containers/Data/PluginKitPlugin/orvo.fixture.environment");
    // The extension reports the HOME it set itself. The host's own HOME is compared with the saved
    // copy further down, and the two checks together show that the change happened and stayed in
    // the runner.
    EXPECT_EQ(*seen->find("HOME"), Value("/changed-by-the-extension"));
    EXPECT_EQ(*seen->find("container"), Value(container));
    EXPECT_EQ(*seen->find("cwd"), Value(container));
    EXPECT_TRUE(Files::isDirectory(container + "/tmp"));
    EXPECT_EQ(*seen->find("descriptors"), Value(Array{Value(3)}));  // the answer's only
    ::close(hostFile);
    EXPECT_EQ(std::getenv("HOME") ? std::getenv("HOME") : "", home);
    EXPECT_FALSE(Sandbox::containerPath(::getpid()));  // the host is in no container
}

// The manager loaded its extensions under the fixture's root, and each round then sets another. A
// container path remembered from loading would fail in the first round, one remembered from the
// first request in the second.
TEST_F(ExtensionProcessTest, TheContainerFollowsTheDeviceRootOfEachRequest) {
    for (int round = 0; round < 2; ++round) {
        testing::TemporaryFolder root;
        DeviceRoot::setForTesting(root.path().string());
        auto answer = start("environment");
        ASSERT_EQ(answer.wait_for(kPatience), std::future_status::ready);
        std::vector<AttachmentItem> items = answer.get();
        ASSERT_EQ(items.size(), 1u);
        Result<Data> bytes = Files::read(items[0].path());
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*Json::parse(std::string(bytes->begin(), bytes->end()))->find("container"),
                  Value(DeviceRoot::path(
                      "/var/mobile/Containers/Data/PluginKitPlugin/orvo.fixture.environment")));
    }
}

// Sends five paths that all reach the host as items, of which one may be deleted: a regular file
// inside the device root. The others are a file outside, a folder, a link and a path that climbs
// out of the root.
TEST_F(ExtensionProcessTest, OnlyRegularFilesUnderTheDeviceRootAreDeletedOnAttach) {
    testing::TemporaryFolder outside;
    const std::filesystem::path inside = DeviceRoot::path("/var/tmp/attached");
    ASSERT_THAT(Files::createDirectory(inside.parent_path()), IsOk());
    ASSERT_THAT(Files::writeAtomically(inside, "x"), IsOk());
    ASSERT_THAT(Files::writeAtomically(outside.path() / "precious", "x"), IsOk());
    ASSERT_THAT(Files::createDirectory(DeviceRoot::path("/var/tmp/folder")), IsOk());
    ASSERT_EQ(
        ::symlink((outside.path() / "precious").c_str(), DeviceRoot::path("/var/tmp/link").c_str()),
        0);
    // The last entry starts with the root's path as text but leaves it: the three ".." steps go
    // from tmp to var, from var to the root and from the root to its parent, where the outside
    // folder lies. A plain prefix comparison would take it for an inside path.
    const std::vector<std::string> kept = {
        (outside.path() / "precious").string(),
        DeviceRoot::path("/var/tmp/folder"),
        DeviceRoot::path("/var/tmp/link"),
        // From inside the root up into the outside folder beside it.
        DeviceRoot::path("/var/tmp/../../../") + outside.path().filename().string() + "/precious",
    };
    Array paths{Value(inside.string())};
    for (const std::string& path : kept) {
        paths.push_back(Value(path));
    }
    std::promise<std::size_t> delivered;
    manager_.extensionWithIdentifier("orvo.fixture.named_files")
        ->requestAttachments({{"paths", Value(paths)}}, [&](std::vector<AttachmentItem> items) {
            delivered.set_value(items.size());
        });
    auto answer = delivered.get_future();
    ASSERT_EQ(answer.wait_for(kPatience), std::future_status::ready);
    // The paths that must be kept are still delivered, so the count is all five; the rule concerns
    // deletion, not which items are handed over.
    EXPECT_EQ(answer.get(), paths.size());
    // An answer in hand does not show that the deletion is over. Passing an empty block through
    // the service queue lets the work queued ahead of it finish before the files are checked.
    manager_.serviceQueue()->sync([] {});
    EXPECT_FALSE(Files::exists(inside));
    for (const std::string& path : kept) {
        // is_symlink looks at the link itself, so the link counts as kept whatever became of its
        // target. The target is checked separately below.
        EXPECT_TRUE(Files::exists(path) || std::filesystem::is_symlink(path)) << path;
    }
    EXPECT_TRUE(Files::exists(outside.path() / "precious"));
}

TEST_F(ExtensionProcessTest, ACrashingExtensionAnswersWithNoItem) {
    // The crash must still complete the request: the future becomes ready with an empty list
    // rather than staying pending.
    auto crashed = start("crashing");
    ASSERT_EQ(crashed.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(crashed.get().empty());
    auto next = start("one_file");  // the extension's queue goes on
    ASSERT_EQ(next.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(next.get().size(), 1u);
}

TEST_F(ExtensionProcessTest, AnExtensionThatDoesNotAnswerInTimeAnswersWithNoItem) {
    Clock::useVirtual();
    auto silent = start("silent");
    // The time-out is armed once the runner runs; each step passes a whole time-out.
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    // An advance made before the time-out is armed has no effect on it, so one step might not be
    // enough. The loop polls for 10 ms of real time and advances again, and giveUp is on the
    // steady clock because virtual time would not bound a hang.
    while (silent.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp) {
        Clock::advance(Extension::answerTimeout());
    }
    ASSERT_EQ(silent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(silent.get().empty());
}

TEST_F(ExtensionProcessTest, ARunnerKeepsWaitingWhileTheClockStands) {
    Clock::useVirtual();
    auto silent = start("silent");
    // Real time passes here while virtual time stands still, so a time-out measured on real time
    // could end the request too early.
    EXPECT_EQ(silent.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    Clock::advance(Extension::answerTimeout() - std::chrono::seconds(1));
    EXPECT_EQ(silent.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // The steps add up to the time-out minus one second plus two, one second past its end. With a
    // time-out of 10 seconds the clock would stand at 9 and then at 11.
    Clock::advance(std::chrono::seconds(2));
    EXPECT_EQ(silent.wait_for(kPatience), std::future_status::ready);
}

}  // namespace
}  // namespace orvo::diagext
