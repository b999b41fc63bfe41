// A hang episode set up by hand: slots with real heartbeat regions, the stackshot and the
// priority list from fixtures, the virtual clock moved by the episode's sleeps, the log captured.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/ipc/SharedRegion.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/kernel/MemoryStatus.h"
#include "platform/kernel/ProcessNames.h"
#include "platform/kernel/Stackshot.h"
#include "platform/kernel/StackshotRecords.h"
#include "platform/stats/StatisticsSink.h"
#include "platform/syslog/SystemLog.h"
#include "stallwatchd/CaptureFile.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/HangEpisode.h"
#include "stallwatchd/StallWatch.h"
#include "testing/support/DeviceSandbox.h"

// A test sets up slots with watch(), fills in the hand-over with detected(), runs the episode and
// then examines captures(), blocks(), statistic() and logged(). Sleeps inside the episode return
// at once and only move the virtual clock, and onSleep_ lets a test change something between them.
class EpisodeFixture : public ::testing::Test {
public:
    // The inverse of msPerTick below: 24,000 ticks of 125/3 ns make 1 ms. The two must change
    // together.
    static constexpr std::uint64_t kTicksPerMs = 24'000;

    // One block of a capture file; the payload leaves out the 8 bytes of type and length.
    struct Block {
        std::uint32_t type = 0;
        std::string payload;
    };

    EpisodeFixture() {
        using namespace stallwatch;
        orvo::SystemLog::startCapturingForTesting();
        orvo::Clock::useVirtual(orvo::Date(1'790'000'000.0));
        orvo::Clock::advance(std::chrono::hours(2));
        sw().reset();
        auto file = StateFile::create(orvo::DeviceRoot::path(kStateFilePath));
        EXPECT_TRUE(file);
        sw().stateFile.emplace(std::move(file.value()));
        sw().msPerTick = 125 * 0.000001 / 3;
        sw().takeStackshots = true;
        stallwatch::DaemonLog::setLevel(3);
        sw().headerStrings = HeaderStrings::build();
        // The pid and name are those that watch(0, ...) gives its slot, so slot 0 is the app found
        // in the stackshot. The priority list below holds the same pid.
        orvo::stackshot::TaskFacts task;
        task.pid = 1000;
        task.name = "app0";
        orvo::stackshot::ThreadFacts thread;
        thread.threadId = 1000;
        thread.userFrames = {0x1234};
        stackshotBytes_ = orvo::stackshot::Builder().memory({}).task(task).thread(thread).bytes();
        orvo::Stackshot::useFixtureForTesting(stackshotBytes_);
        orvo::MemoryStatus::useFixtureForTesting({{1000, 10, 0x100, -1, 0}, {1, 0, 0, -1, 0}}, 90);
        setEpisodeEndHandler(nullptr);  // no conversion behind the test's back
        // The sleep is recorded and the clock moved before onSleep_ is called, so the callback
        // sees the time after the sleep, and its number starts at 1.
        setSleepForTesting([this](int ms) {
            sleeps_.push_back(ms);
            orvo::Clock::advance(std::chrono::milliseconds(ms));
            if (onSleep_) {
                onSleep_(static_cast<int>(sleeps_.size()));
            }
        });
    }
    ~EpisodeFixture() override {
        // The hook holds a pointer to this fixture, so it must be gone before the members are.
        stallwatch::setSleepForTesting(nullptr);
        stallwatch::DaemonLog::setLevel(0);
        sw().reset();
        orvo::Stackshot::useRealForTesting();
        orvo::MemoryStatus::useRealForTesting();
        orvo::ProcessNames::clearForTesting();
        orvo::SystemLog::stopCapturingForTesting();
    }

    stallwatch::StallWatch& sw() { return stallwatch::StallWatch::shared(); }

    // A slot in `state`, named "app<index>" with the pid 1000 + index (a living process as far
    // as the kernel's names go); a checked-in slot gets a heartbeat region whose word 0 is
    // `ageMs` old.
    stallwatch::watch_slot& watch(std::uint32_t index, std::uint32_t state, std::uint64_t ageMs,
                                  std::uint64_t activity = 4) {
        using namespace stallwatch;
        auto& slot = sw().stateFile->slot(index);
        slot.pid = 1000 + static_cast<std::int32_t>(index);
        slot.state = state;
        std::snprintf(slot.name, sizeof slot.name, "app%u", index);
        orvo::ProcessNames::setNameForTesting(slot.pid, std::string(slot.name));
        // The count covers the highest slot used and never shrinks: watching slot 3 makes it 4,
        // and watching slot 1 afterwards leaves it at 4.
        sw().stateFile->header().count = std::max(sw().stateFile->header().count, index + 1);
        auto now = orvo::AbsoluteTime::now();
        // An age of 500 ms puts the start 12,000,000 ticks back. The numbers are unsigned, so an
        // age greater than the current tick count would wrap; the two hours added in the
        // constructor leave room.
        slot.start = now - ageMs * kTicksPerMs;
        orvo::MutexLock guard(sw().watchListLock);
        // New entries go to the head, so the slot watched last comes first in the list.
        sw().watchList = new watch_entry{sw().watchList, static_cast<std::int32_t>(index)};
        if (state == kSlotCheckedIn) {
            // The 24 bytes hold three 64-bit words, of which the first two are filled in: the time
            // of the last beat and the activity.
            auto region = orvo::SharedRegion::create(24, "episode-test");
            words_[index] = static_cast<std::uint64_t*>(region.value()->address());
            words_[index][0] = slot.start;
            words_[index][1] = activity;
            // The slot keeps the address as a plain number, while sw().heartbeats takes over the
            // region. Both the slot's address and words_ are good only as long as that entry holds
            // the region.
            slot.heartbeat = reinterpret_cast<std::uint64_t>(words_[index]);
            sw().heartbeats[index] = std::move(region.value());
        }
        return slot;
    }
    // What checkForHangs hands over.
    void detected(std::uint32_t index, bool launch, double ms) {
        // Stands in for the detection step, so an episode can be run without waiting for a hang to
        // be noticed. It also raises the flag that an episode is under way and uses up one of the
        // reports still allowed.
        sw().hangSlotIndex = index;
        sw().hangIsLaunch = launch;
        sw().hangDurationMs = ms;
        sw().__taking_stackshot = 1;
        sw().reports_ok = sw().reports_ok - 1;
    }
    std::uint64_t now() { return orvo::AbsoluteTime::now(); }

    std::vector<std::string> captures() {
        auto folder = orvo::DeviceRoot::path(stallwatch::kCrashLogFolder);
        std::vector<std::string> paths;
        for (const auto& name : orvo::Files::list(folder).valueOr(std::vector<std::string>{})) {
            paths.push_back(folder + "/" + name);
        }
        return paths;
    }
    static std::vector<Block> blocks(const std::string& path) {
        auto bytes = orvo::Files::read(path).valueOr(orvo::Data{});
        std::string text(bytes.begin(), bytes.end());
        std::vector<Block> out;
        EXPECT_GE(text.size(), stallwatch::kArtraceHeaderSize);
        EXPECT_EQ(text.substr(0, 4), "0TRA");
        // The first byte after the magic that isn't zero must be the start of the first block. A
        // capture without blocks fails here, since nothing is found.
        EXPECT_EQ(text.find_first_not_of('\0', 4), stallwatch::kArtraceHeaderSize);
        // Fewer than 8 bytes at the end can't hold a block header and are left unread.
        for (std::size_t at = stallwatch::kArtraceHeaderSize; at + 8 <= text.size();) {
            Block block;
            std::uint32_t length = 0;
            std::memcpy(&block.type, text.data() + at, 4);
            std::memcpy(&length, text.data() + at + 4, 4);
            EXPECT_GE(length, 8u);
            EXPECT_LE(at + length, text.size());
            block.payload = text.substr(at + 8, length - 8);
            out.push_back(block);
            // EXPECT doesn't stop the loop, so a bad length still gets here. Moving on by at least
            // 8 keeps a length of 0 from looping forever.
            at += std::max<std::uint32_t>(length, 8);
        }
        return out;
    }
    std::vector<double> statistic(const std::string& key) {
        // A key without samples gives an empty list, so a test can check that nothing was
        // recorded.
        return orvo::StatisticsSink::samples(key).valueOr({});
    }
    bool logged(const std::string& text) {
        // Stopping hands over the records and empties the capture; log_ keeps them so that later
        // calls still find earlier messages.
        auto records = orvo::SystemLog::stopCapturingForTesting();
        log_.insert(log_.end(), records.begin(), records.end());
        orvo::SystemLog::startCapturingForTesting();
        for (const auto& record : log_) {
            if (record.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    DeviceSandbox sandbox_;
    std::string stackshotBytes_;
    // Set by watch() for checked-in slots and null for the others. A test can write through it to
    // make an app beat again during an episode.
    std::uint64_t* words_[stallwatch::kMaxSlots] = {};
    std::vector<int> sleeps_;
    std::function<void(int sleepNumber)> onSleep_;
    std::vector<orvo::SystemLog::Record> log_;
};
