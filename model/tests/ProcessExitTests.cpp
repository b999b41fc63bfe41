// The tables that importers and the log read stay whole while the process exits, since queue
// threads may still be reading them then.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKFeedbackFollowup.h"
#include "model/entities/QVKFeedbackFollowupResponse.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Queue.h"

namespace {

// Reads the tables for up to two seconds; any wrong answer ends the process with status 3.
void readTables(std::atomic<int>& started) {
    const orvo::Value widget("Check Box");
    const orvo::Value followup("validate");
    const orvo::Value response("text");
    ++started;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        if (QVKAnswer::answerTypeFromString(&widget) != 4 ||
            QVKFeedbackFollowup::followupTypeFromString(&followup) != 4 ||
            QVKFeedbackFollowupResponse::followupResponseTypeFromString(&response) != 1) {
            std::_Exit(3);
        }
    }
}

TEST(ProcessExit, QueueThreadsStillReadingTheTablesFindThemWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the tables are first made, so it runs after anything that
            // would destroy them: it keeps the readers going in that window for a moment.
            std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
            static std::atomic<int> started{0};
            constexpr int kThreads = 4;
            for (int i = 0; i < kThreads; ++i) {
                orvo::Queue::global(orvo::QualityOfService::standard)->async([] {
                    readTables(started);
                });
            }
            while (started < kThreads) {
            }
            std::exit(0);  // runs the destructors of statics while the threads read
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
