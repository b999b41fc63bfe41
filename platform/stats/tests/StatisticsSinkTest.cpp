/*
 * Tests the sink against real files: each test gets a device root of its own in a temporary
 * folder, writes through pushValue() and setScalar(), and reads back through readAll() and
 * samples(). The fixture sets that root before the test body runs, so the sink's file lies inside
 * the folder. Covered are order and file modes, refused input, and appends from several threads.
 */
#include "platform/stats/StatisticsSink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "testing/support/TemporaryFolder.h"

namespace {

using orvo::StatisticsSink;
using Kind = StatisticsSink::Kind;

// root_ is built before the constructor body takes its path, and the destructor body runs before
// root_ is destroyed, so the device root stops naming the folder before the folder object goes.
class StatisticsSinkTest : public ::testing::Test {
protected:
    StatisticsSinkTest() { orvo::DeviceRoot::setForTesting(root_.path().string()); }
    ~StatisticsSinkTest() override { orvo::DeviceRoot::setForTesting(""); }

    orvo::testing::TemporaryFolder root_;
};

TEST_F(StatisticsSinkTest, RecordsDistributionSamplesAndScalarsInOrderInAPrivateFile) {
    ASSERT_TRUE(StatisticsSink::pushValue("com.tolvane.stallwatch.runloop.+Velmar", 1520.5));
    ASSERT_TRUE(StatisticsSink::setScalar("com.tolvane.FileSystemInfo.count", 42));
    ASSERT_TRUE(StatisticsSink::pushValue("com.tolvane.stallwatch.runloop.+Velmar", 301));
    ASSERT_TRUE(StatisticsSink::pushValue("key with \"quotes\" and ünïcode", -2.25));

    auto records = StatisticsSink::readAll();
    ASSERT_TRUE(records);
    // The integer 42 comes back as a double, since Record has one value type. 1520.5 and -2.25 are
    // exact in binary, so they can be compared with == after the trip through text.
    std::vector<StatisticsSink::Record> expected{
        {Kind::distribution, "com.tolvane.stallwatch.runloop.+Velmar", 1520.5},
        {Kind::scalar, "com.tolvane.FileSystemInfo.count", 42},
        {Kind::distribution, "com.tolvane.stallwatch.runloop.+Velmar", 301},
        {Kind::distribution, "key with \"quotes\" and ünïcode", -2.25},
    };
    EXPECT_EQ(*records, expected);
    EXPECT_EQ(*StatisticsSink::samples("com.tolvane.stallwatch.runloop.+Velmar"),
              (std::vector<double>{1520.5, 301}));

    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat(StatisticsSink::filePath().c_str(), &file), 0);
    ASSERT_EQ(
        ::stat(std::filesystem::path(StatisticsSink::filePath()).parent_path().c_str(), &folder),
        0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(StatisticsSinkTest, RefusesBadKeysAndValuesWithoutWritingAnything) {
    struct Case {
        const char* name;
        std::string key;
        double value;
    };
    // The long key has 513 bytes, one over the limit. The NUL case passes the length 3, since
    // otherwise the string would end at the NUL and become the valid key "a".
    const std::vector<Case> cases{
        {"empty key", "", 1},
        {"key too long", std::string(StatisticsSink::kMaxKeyLength + 1, 'k'), 1},
        {"newline in key", "a\nb", 1},
        {"NUL in key", std::string("a\0b", 3), 1},
        {"not a number", "k", std::nan("")},
        {"infinite", "k", INFINITY},
    };
    for (const auto& c : cases) {
        auto status = StatisticsSink::pushValue(c.key, c.value);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error().code, EINVAL) << c.name;
    }
    EXPECT_FALSE(StatisticsSink::setScalar("", 1));
    // Must come before the last push, whose key of exactly 512 bytes is accepted and writes a
    // record.
    EXPECT_TRUE(StatisticsSink::readAll()->empty());
    EXPECT_TRUE(StatisticsSink::pushValue(std::string(StatisticsSink::kMaxKeyLength, 'k'), 1));
}

TEST_F(StatisticsSinkTest, RecordsFromManyThreadsNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            auto key = "com.tolvane.thread." + std::to_string(t) + std::string(200, 'x');
            for (int i = 0; i < kEach; ++i) {
                ASSERT_TRUE(StatisticsSink::pushValue(key, i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A line broken up by another thread's write would be passed over by readAll() and leave fewer
    // than 200 samples. Each thread pushes 0 to 199 one after another, so sample i equals i
    // however the threads' lines are mixed.
    for (int t = 0; t < kThreads; ++t) {
        auto key = "com.tolvane.thread." + std::to_string(t) + std::string(200, 'x');
        auto samples = StatisticsSink::samples(key);
        ASSERT_TRUE(samples);
        ASSERT_EQ(samples->size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ((*samples)[i], i);
        }
    }
}

}  // namespace
