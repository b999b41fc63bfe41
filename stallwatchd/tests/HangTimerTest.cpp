/*
 * Checks when checkForHangs() reports a hang and when it holds back. Each test fills slots of the
 * shared StallWatch object with times counted back from a virtual clock, calls checkForHangs()
 * directly, and reads the skip code and the hang fields it leaves. No episode runs here, so a test
 * that wants a further hang has to clear __taking_stackshot itself. The table covers the gates and
 * thresholds; the other tests cover the order of the slots and the token budget.
 */
#include "stallwatchd/HangTimer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/syslog/SystemLog.h"
#include "stallwatchd/StallWatch.h"
#include "testing/support/DeviceSandbox.h"

namespace {

using namespace stallwatch;
using orvo::AbsoluteTime;
using Skip = HangTimerSkip;

// The inverse of msPerTick below: a tick is 125/3 ns, so 1 ms is 1,000,000 * 3 / 125 = 24,000
// ticks. The two have to change together.
constexpr std::uint64_t kTicksPerMs = 24'000;
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

class HangTimerTest : public ::testing::Test {
protected:
    // The sandbox member is built before this body runs and torn down after the destructor's body,
    // so the state file is created and let go while the sandbox exists.
    HangTimerTest() {
        orvo::SystemLog::startCapturingForTesting();
        orvo::Clock::useVirtual();
        orvo::Clock::advance(std::chrono::hours(2));  // room for times in the past
        sw().reset();
        auto file = StateFile::create(orvo::DeviceRoot::path(kStateFilePath));
        EXPECT_TRUE(file);
        sw().stateFile.emplace(std::move(file.value()));
        sw().msPerTick = 125 * 0.000001 / 3;
        sw().last_stackshot_time = AbsoluteTime::now();
    }
    ~HangTimerTest() override {
        sw().reset();
        orvo::SystemLog::stopCapturingForTesting();
    }
    StallWatch& sw() { return StallWatch::shared(); }

    // Slot `index` on the watch list (newest first), in `state`.
    watch_slot& watch(std::uint32_t index, std::uint32_t state) {
        auto& slot = sw().stateFile->slot(index);
        slot.pid = 1000 + static_cast<std::int32_t>(index);
        slot.state = state;
        std::snprintf(slot.name, sizeof slot.name, "app%u", index);
        // The count only ever grows, so watching a low index after a high one does not hide the
        // higher slot.
        sw().stateFile->header().count = std::max(sw().stateFile->header().count, index + 1);
        orvo::MutexLock guard(sw().watchListLock);
        sw().watchList = new watch_entry{sw().watchList, static_cast<std::int32_t>(index)};
        return slot;
    }

    DeviceSandbox sandbox_;
};

TEST_F(HangTimerTest, DecidesEachCaseAsTabled) {
    struct Case {
        const char* name;
        std::uint32_t state;
        std::uint64_t ageMs;  // of the launch start or of heartbeat word 0
        std::uint64_t word1;
        bool wordZeroAllBits;
        bool disabled;
        std::uint64_t tokens;
        std::uint32_t busy;
        Skip code;
        bool hang;
    };
    // The first three rows use a launch 5000 ms old, far above its limit, so only the named gate
    // can explain the missing hang. The limits are exclusive: 1200 and 300 ms are no hang, 1201
    // and 301 are.
    const std::vector<Case> cases{
        {"disabled", kSlotLaunching, 5000, 0, false, true, 4, 0, Skip::disabled, false},
        {"no token", kSlotLaunching, 5000, 0, false, false, 0, 0, Skip::noToken, false},
        {"busy", kSlotLaunching, 5000, 0, false, false, 4, 1, Skip::busy, false},
        {"launch at the threshold", kSlotLaunching, 1200, 0, false, false, 4, 0, Skip::scanned,
         false},
        {"launch just above", kSlotLaunching, 1201, 0, false, false, 4, 0, Skip::scanned, true},
        {"run loop at the threshold", kSlotCheckedIn, 300, 4, false, false, 4, 0, Skip::scanned,
         false},
        {"run loop just above", kSlotCheckedIn, 301, 4, false, false, 4, 0, Skip::scanned, true},
        {"run loop about to wait", kSlotCheckedIn, 60000, 32, false, false, 4, 0, Skip::scanned,
         false},
        {"process exiting", kSlotCheckedIn, 60000, 4, true, false, 4, 0, Skip::scanned, false},
    };
    for (const auto& c : cases) {
        sw().reset();
        auto file = StateFile::create(orvo::DeviceRoot::path(kStateFilePath));
        sw().stateFile.emplace(std::move(file.value()));
        sw().msPerTick = 125 * 0.000001 / 3;
        sw().trackingDisabled = c.disabled;
        sw().reports_ok = c.tokens;
        sw().__taking_stackshot = c.busy;
        auto now = AbsoluteTime::now();
        // Token refill is measured from this time; with one far enough back, the row without a
        // token could be given one and be scanned.
        sw().last_stackshot_time = now;
        // The slot gets the address of this local array, so the check has to run within the same
        // round. All bits set in word 0, or 32 in word 1, rules out a hang even at 60,000 ms.
        std::uint64_t words[3] = {c.wordZeroAllBits ? kAllBits : now - c.ageMs * kTicksPerMs,
                                  c.word1, 7};
        auto& slot = watch(0, c.state);
        slot.start = now - c.ageMs * kTicksPerMs;
        if (c.state == kSlotCheckedIn) {
            slot.heartbeat = reinterpret_cast<std::uint64_t>(words);
        }
        orvo::Semaphore semaphore;
        setHangSemaphore(&semaphore);
        EXPECT_EQ(checkForHangs(), c.code) << c.name;
        // A wait of zero only polls: it returns true if checkForHangs() has signalled. A hang also
        // takes one token and raises __taking_stackshot by one, while the busy row keeps its 1.
        EXPECT_EQ(semaphore.wait(std::chrono::nanoseconds(0)), c.hang) << c.name;
        EXPECT_EQ(sw().__taking_stackshot.load(), c.busy + (c.hang ? 1 : 0)) << c.name;
        EXPECT_EQ(sw().reports_ok.load(), c.tokens - (c.hang ? 1 : 0)) << c.name;
        if (c.hang) {
            EXPECT_EQ(sw().hangIsLaunch.load(), c.state == kSlotLaunching) << c.name;
            EXPECT_NEAR(sw().hangDurationMs.load(), static_cast<double>(c.ageMs), 0.01) << c.name;
        }
        // Unhooked before the local semaphore goes out of scope, or the pointer would dangle.
        setHangSemaphore(nullptr);
    }
}

TEST_F(HangTimerTest, NewestHangingSlotWinsAndABackwardsClockIsNoHang) {
    auto now = AbsoluteTime::now();
    watch(0, kSlotLaunching).start = now - 5000 * kTicksPerMs;
    watch(1, kSlotLaunching).start = now - 3000 * kTicksPerMs;
    // In unsigned arithmetic, now minus this start would wrap to a huge age, yet it must count as
    // no hang. Slot 1 is then reported with its 3000 ms although slot 0 has waited 5000: place in
    // the list decides, not length.
    watch(2, kSlotLaunching).start = now + 1000 * kTicksPerMs;  // ahead of the clock
    EXPECT_EQ(checkForHangs(), Skip::scanned);
    EXPECT_EQ(sw().hangSlotIndex.load(), 1);
    EXPECT_NEAR(sw().hangDurationMs.load(), 3000, 0.01);
}

TEST_F(HangTimerTest, TokensAreSpentAndComeBackOnePerQuarterPeriod) {
    watch(0, kSlotLaunching);
    for (int episode = 0; episode < 4; ++episode) {
        sw().stateFile->slot(0).start = AbsoluteTime::now() - 5000 * kTicksPerMs;
        ASSERT_EQ(checkForHangs(), Skip::scanned);
        // Left at 1, it would make the next check return Skip::busy.
        sw().__taking_stackshot = 0;  // the episode ends
    }
    EXPECT_EQ(sw().reports_ok.load(), 0u);
    EXPECT_EQ(checkForHangs(), Skip::noToken);
    // One quarter of the hour-long period after the last spend brings exactly one token back.
    orvo::Clock::advance(std::chrono::seconds(900));
    // At exactly 900 s there is still no token: the interval has to be exceeded, which the extra
    // millisecond does.
    EXPECT_EQ(checkForHangs(), Skip::noToken);
    orvo::Clock::advance(std::chrono::milliseconds(1));
    // Otherwise the returned token would be spent in the same check and the count could not be
    // seen at 1.
    sw().stateFile->slot(0).start = AbsoluteTime::now();  // no hang now
    EXPECT_EQ(checkForHangs(), Skip::scanned);
    EXPECT_EQ(sw().reports_ok.load(), 1u);
    EXPECT_EQ(checkForHangs(), Skip::scanned);
    EXPECT_EQ(sw().reports_ok.load(), 1u);  // at most one per interval
}

}  // namespace
