/*
 * Calls the activity handler inside the test process, with a temporary folder standing in for the
 * device, and reads back what reached the statistics sink. The same activity object passes through
 * check-in and then run, so the sink must be empty after the first call and filled after the
 * second. The device class is tested separately, by writing a version property list under the same
 * kind of root.
 */
#include "fsstats/PlaxenActivity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fsstats/DeviceClass.h"
#include "fsstats/tests/TaskFixtures.h"
#include "platform/core/DeviceRoot.h"
#include "platform/stats/StatisticsSink.h"

namespace {

TEST(PlaxenActivity, ARunMeasuresTheDataVolumeAndReportsNinetyScalars) {
    useFreshDeviceRoot();
    const std::filesystem::path data = orvo::DeviceRoot::path("/private/var");
    std::filesystem::create_directories(data / "mobile" / "Library");
    std::ofstream(data / "mobile" / "Library" / "notes.txt") << "hello";
    // The state must be locked before the run; an unlocked device would yield the five volume keys
    // and no information requests.
    setState(kLockStateNotification, 1);

    orvo::BackgroundActivity activity(kPlaxenActivityName, {});
    activity.setState(orvo::BackgroundActivity::kCheckIn);
    activityHandler(activity);
    EXPECT_TRUE(orvo::StatisticsSink::readAll()->empty()) << "check-in measures nothing";

    activity.setState(orvo::BackgroundActivity::kRun);
    activityHandler(activity);
    EXPECT_EQ(activity.state(), orvo::BackgroundActivity::kRun) << "the state is left alone";
    const auto records = orvo::StatisticsSink::readAll();
    ASSERT_TRUE(records);
    std::set<std::string> keys;
    for (const auto& record : *records) {
        EXPECT_EQ(record.kind, orvo::StatisticsSink::Kind::scalar);
        EXPECT_EQ(record.key.rfind("com.tolvane.FileSystemInfo.", 0), 0u) << record.key;
        keys.insert(record.key);
    }
    // The set drops repeated keys, so 90 counts distinct names and not records.
    EXPECT_EQ(keys.size(), 90u);
    for (const auto& record : *records) {
        if (record.key == "com.tolvane.FileSystemInfo.FilesCount") {
            EXPECT_EQ(record.value, 1);
        }
        if (record.key == "com.tolvane.FileSystemInfo.DirectoriesCount") {
            EXPECT_EQ(record.value, 3);  // var, mobile, Library
        }
    }
}

}  // namespace

namespace {

TEST(PlaxenActivity, TheDeviceClassComesFromTheVersionFile) {
    useFreshDeviceRoot();
    EXPECT_EQ(deviceClass(), "");
    const std::filesystem::path system = orvo::DeviceRoot::path("/System");
    std::filesystem::create_directories(system);
    std::ofstream(system / "version.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>DeviceClass</key><string>Quennet</string></dict></plist>";
    // The first call found no file and gave an empty string; this one sees the new file, so that
    // earlier answer must not be kept.
    EXPECT_EQ(deviceClass(), kDeviceClassSetTopBox);
}

}  // namespace
