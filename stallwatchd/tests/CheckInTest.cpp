/*
 * The daemon runs inside the test process, so in most of these tests that process is both the
 * watched app and the watcher. A test posts app states and sends check-in messages, lets the main
 * loop run, and then compares the slots of the state file, the watch list, the memory mappings and
 * the log. A launch takes a slot, a check-in with a good region maps the heartbeat, and an end of
 * the watch returns the slot to idle with pid -1 and unmaps it. The last test does the same with a
 * real child process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/dispatch/MutexLock.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/SharedRegion.h"
#include "platform/notify/AppStateService.h"
#include "stallwatchd/CheckInService.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/WatchList.h"
#include "stallwatchd/tests/DaemonFixture.h"

extern char** environ;

namespace {

using namespace stallwatch;
using orvo::Value;

class CheckInTest : public DaemonFixture {
protected:
    // Tracking stays off (no preference), so no hang episode changes the slots under the test.
    void SetUp() override {
        startDaemon();
        DaemonLog::setLevel(3);
    }

    void postAppState(int state, pid_t pid, int extension = 0) {
        ASSERT_TRUE(orvo::AppStateService::post(
            {{orvo::AppStateService::kStateKey, Value(state)},
             {orvo::AppStateService::kIsExtensionKey, Value(extension)},
             {orvo::AppStateService::kProcessIdentifierKey, Value(static_cast<int>(pid))},
             {orvo::AppStateService::kDisplayIdentifierKey, Value("com.tolvane.test")}}));
    }
    std::shared_ptr<orvo::Connection> connect() {
        auto connection = orvo::Connection::connect(kCheckInServiceName);
        EXPECT_TRUE(connection);
        return connection ? connection.value() : nullptr;
    }
    void send(orvo::Connection& connection, std::int64_t command, int regionFd = -1) {
        orvo::Message message;
        message.values["command"] = Value(static_cast<long long>(command));
        message.values["name"] = Value("test");
        message.values["absTime"] = Value(1ULL);
        if (regionFd >= 0) {
            // The message gets a duplicate, so the caller still owns its descriptor and closes it
            // itself.
            message.regions["shmem"] = orvo::FileDescriptor(::dup(regionFd));
        }
        ASSERT_TRUE(connection.send(message));
    }
    // Waits until the daemon has handled everything sent so far: a stop for an unwatched pid
    // changes nothing, and its handling comes after what was sent before on the connection.
    void settle() {
        // The condition never holds, so this runs the main loop for a fixed 150 ms.
        orvo::runMainUntil([] { return false; }, std::chrono::milliseconds(150));
    }

    // Falls back to 0 when no slot has this pid. After a stop the pid is -1, and the tests that
    // use this have a single slot, so index 0 is still the one to look at.
    std::uint32_t ownSlot() {
        for (std::uint32_t i = 0; i < sw().stateFile->header().count; ++i) {
            if (slot(i).pid == ::getpid()) {
                return i;
            }
        }
        return 0;
    }
    bool onWatchList(std::uint32_t index) {
        // The lock is held for the whole walk, so the list cannot change under the loop.
        orvo::MutexLock guard(sw().watchListLock);
        for (auto* e = sw().watchList; e; e = e->next) {
            if (e->slotIndex == static_cast<std::int32_t>(index)) {
                return true;
            }
        }
        return false;
    }
    // Both sides of the region are mapped in this process. The test's own mapping is writable, so
    // looking for shared read-only ones counts the daemon's alone.
    int daemonHeartbeatMappings() {
        std::ifstream maps("/proc/self/maps");
        int count = 0;
        for (std::string line; std::getline(maps, line);) {
            if (line.find("memfd:hb-test") != std::string::npos &&
                line.find(" r--s ") != std::string::npos) {
                ++count;
            }
        }
        return count;
    }
};

TEST_F(CheckInTest, SlotFollowsLaunchCheckInAndEveryWayOfStopping) {
    // 24 bytes are three 64-bit words; the first one must turn up as the slot's start value.
    auto region = orvo::SharedRegion::create(24, "hb-test");
    ASSERT_TRUE(region);
    auto* words = static_cast<std::uint64_t*>(region.value()->address());
    words[0] = 0x1234;
    const int fd = region.value()->descriptor().get();
    const pid_t me = ::getpid();

    struct Step {
        const char* name;
        // The connection is passed by reference so that a step can drop or replace it for the
        // steps after it.
        std::function<void(std::shared_ptr<orvo::Connection>&)> act;
        std::uint32_t state;
        pid_t pid;
        bool watched;
    };
    std::shared_ptr<orvo::Connection> peer = connect();
    // The steps build on each other, so their order matters. State 8 launches, 4 and 2 end the
    // watch, and 16 changes nothing; 4 is also ignored when it is reported for an extension.
    const std::vector<Step> steps{
        {"launch", [&](auto&) { postAppState(8, me); }, kSlotLaunching, me, true},
        {"launch again", [&](auto&) { postAppState(8, me); }, kSlotLaunching, me, true},
        {"check in", [&](auto& c) { send(*c, 1, fd); }, kSlotCheckedIn, me, true},
        {"check in again", [&](auto& c) { send(*c, 1, fd); }, kSlotCheckedIn, me, true},
        {"extension report", [&](auto&) { postAppState(4, me, 1); }, kSlotCheckedIn, me, true},
        {"other state", [&](auto&) { postAppState(16, me); }, kSlotCheckedIn, me, true},
        {"background", [&](auto&) { postAppState(4, me); }, kSlotIdle, -1, false},
        {"relaunch", [&](auto&) { postAppState(8, me); }, kSlotLaunching, me, true},
        {"suspend", [&](auto&) { postAppState(2, me); }, kSlotIdle, -1, false},
        {"relaunch", [&](auto&) { postAppState(8, me); }, kSlotLaunching, me, true},
        {"stop command", [&](auto& c) { send(*c, 2); }, kSlotIdle, -1, false},
        {"relaunch and check in",
         [&](auto& c) {
             postAppState(8, me);
             // The launch and the check-in travel by different routes. Without the wait the
             // check-in could be handled first, and one that finds no slot for its pid is ignored.
             settle();
             send(*c, 1, fd);
         },
         kSlotCheckedIn, me, true},
        {"disconnect", [&](auto& c) { c.reset(); }, kSlotIdle, -1, false},
        {"relaunch", [&](auto&) { postAppState(8, me); }, kSlotLaunching, me, true},
        {"disconnect mid-launch",
         [&](auto& c) {
             // This connection never sends a check-in, yet closing it must end the watch of the
             // process behind it.
             c = connect();
             settle();
             c.reset();
         },
         kSlotIdle, -1, false},
    };
    for (const auto& step : steps) {
        step.act(peer);
        settle();
        auto index = ownSlot();
        EXPECT_EQ(sw().stateFile->header().count, 1u) << step.name;
        EXPECT_EQ(slot(index).state, step.state) << step.name;
        EXPECT_EQ(slot(index).pid, step.pid) << step.name;
        EXPECT_EQ(onWatchList(index), step.watched) << step.name;
        // A second check-in must replace the first mapping and not add to it, so the count stays
        // at 1.
        EXPECT_EQ(daemonHeartbeatMappings(), step.state == kSlotCheckedIn ? 1 : 0) << step.name;
        if (step.state == kSlotCheckedIn) {
            EXPECT_EQ(slot(index).start, 0x1234u) << step.name;
        }
    }
    EXPECT_TRUE(logged("Resume/unlock shared memory offer from pid"));
    EXPECT_TRUE(logged("WARNING: "));
    EXPECT_EQ(std::string(slot(0).name), orvo::ProcessNames::name(me).value());
}

TEST_F(CheckInTest, HostilePeersTakeNoSlotAndBadRegionsEndTheWatch) {
    struct Case {
        const char* name;
        std::function<int()> makeRegion;  // -1: none
        const char* message;
    };
    // The size is set before the seals, because a memfd sealed against growing can no longer be
    // extended from its initial zero bytes.
    auto memfd = [](std::size_t size, unsigned seals) {
        int fd = ::memfd_create("hb-test", MFD_ALLOW_SEALING);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        if (seals) {
            EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
        }
        return fd;
    };
    // Each region has one thing wrong with it: the tiny one is sealed, the unsealed one is large
    // enough, and the plain file is no memfd at all.
    const std::vector<Case> cases{
        {"no region", [] { return -1; }, "Didn't get shmem from no longer watching"},
        {"tiny region", [&] { return memfd(16, F_SEAL_SHRINK | F_SEAL_GROW); },
         "the region is too small"},
        {"unsealed memfd", [&] { return memfd(4096, 0); },
         "the region is not sealed against shrinking"},
        {"plain file", [] { return ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC); },
         "the region is not a memfd"},
    };
    auto peer = connect();
    for (const auto& c : cases) {
        // The bad region of the case before ended the watch, so each case needs a launch of its
        // own.
        postAppState(8, ::getpid());
        settle();
        ASSERT_EQ(slot(ownSlot()).state, kSlotLaunching) << c.name;
        int fd = c.makeRegion();
        send(*peer, 1, fd);
        if (fd >= 0) {
            ::close(fd);
        }
        settle();
        EXPECT_EQ(slot(0).state, kSlotIdle) << c.name;
        EXPECT_EQ(slot(0).pid, -1) << c.name;
        EXPECT_EQ(slot(0).heartbeat, 0u) << c.name;
        EXPECT_TRUE(logged(c.message)) << c.name;
    }
    EXPECT_EQ(daemonHeartbeatMappings(), 0);

    // A region checked in cannot be shrunk under the daemon: its reads stay valid.
    auto region = orvo::SharedRegion::create(24, "hb-test");
    static_cast<std::uint64_t*>(region.value()->address())[0] = 77;
    postAppState(8, ::getpid());
    settle();
    send(*peer, 1, region.value()->descriptor().get());
    settle();
    ASSERT_EQ(slot(0).state, kSlotCheckedIn);
    EXPECT_NE(::ftruncate(region.value()->descriptor().get(), 0), 0);
    // The slot holds the address of the daemon's mapping as a number, which can be read here
    // because the daemon shares this address space.
    EXPECT_EQ(reinterpret_cast<const volatile std::uint64_t*>(slot(0).heartbeat)[0], 77u);

    // A flood of keep-alives from a process that was never launched takes no slot.
    postAppState(4, ::getpid());
    settle();
    // The vector keeps all 150 connections open at once, more than the 120 slots of the table.
    std::vector<std::shared_ptr<orvo::Connection>> flood;
    for (int i = 0; i < 150; ++i) {
        flood.push_back(connect());
        send(*flood.back(), 1, region.value()->descriptor().get());
    }
    settle();
    EXPECT_EQ(sw().stateFile->header().count, 1u);
    EXPECT_EQ(slot(0).pid, -1);
    EXPECT_EQ(daemonHeartbeatMappings(), 0);
    EXPECT_TRUE(logged("which no slot of 1 holds: ignored"));
}

TEST_F(CheckInTest, FullTableTakesNoSlotBeyondTheLast) {
    // Pids 100000 to 100124 fill the 120 slots in order, so 100119 gets the last one and the five
    // after it get none.
    for (pid_t fake = 100000; fake < 100000 + 125; ++fake) {
        orvo::ProcessNames::setNameForTesting(fake, "app" + std::to_string(fake));
        postAppState(8, fake);
    }
    ASSERT_TRUE(orvo::runMainUntil([&] { return logged("No free slot to watch app100124"); }));
    EXPECT_EQ(sw().stateFile->header().count, 120u);
    EXPECT_EQ(slot(119).pid, 100119);
    EXPECT_TRUE(logged("WARNING: state file is out of entries"));
    // A freed slot is taken by the next new launch.
    postAppState(4, 100005);
    settle();
    postAppState(8, 100124);
    // 100005 was the sixth launch and held slot 5, which now goes to 100124, refused before.
    settle();
    EXPECT_EQ(slot(5).pid, 100124);
    EXPECT_EQ(std::string(slot(5).name), "app100124");
}

TEST_F(CheckInTest, ChildProgramChecksInThroughItsRunLoopAndItsExitFreesTheSlot) {
    auto root = sandbox_.root().string();
    std::vector<std::string> env{"ORVO_ROOT=" + root};
    for (char** e = environ; *e; ++e) {
        // An inherited ORVO_ROOT is left out, so that the child finds one entry for the name, the
        // sandbox's.
        if (!std::string(*e).starts_with("ORVO_ROOT=")) {
            env.push_back(*e);
        }
    }
    // The pointers are taken after the list is complete, since a growing vector moves its strings
    // and would leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string program = STALLWATCHD_TEST_APP;
    std::string delay = "--delay-checkin";
    std::string ms = "300";
    char* argv[] = {program.data(), delay.data(), ms.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // The pid is known only after the spawn, so the launch is posted while the child is already
    // running; the 300 ms delay gives it time to arrive before the check-in.
    postAppState(8, child);
    ASSERT_TRUE(orvo::runMainUntil([&] {
        auto index = slotWithPid(child);
        return index && slot(*index).state == kSlotCheckedIn;
    }));
    auto index = *slotWithPid(child);
    // Another process writes these words, so they are read as volatile; otherwise the wait below
    // could keep testing a value loaded once.
    const auto* words = reinterpret_cast<const volatile std::uint64_t*>(slot(index).heartbeat);
    ASSERT_NE(words, nullptr);
    EXPECT_GT(words[0], 0u);
    EXPECT_TRUE(orvo::runMainUntil([&] { return words[1] == 32; }));  // idle: about to wait
    // Linux keeps 15 characters of a process name, which cuts it here.
    EXPECT_EQ(std::string(slot(index).name), "stallwatchd-tes");

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The index found earlier is used, because the pid is wiped from the slot and a search for it
    // would no longer succeed. The heartbeat words must not be read from here on, as their mapping
    // goes with the slot.
    ASSERT_TRUE(orvo::runMainUntil([&] { return slot(index).pid == -1; }));
    EXPECT_EQ(slot(index).state, kSlotIdle);
    EXPECT_EQ(slot(index).heartbeat, 0u);
    EXPECT_TRUE(logged("Client disconnected: " + std::to_string(child)));
}

}  // namespace
