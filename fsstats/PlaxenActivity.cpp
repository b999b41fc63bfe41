/*
 * Runs one complete measurement per call: the gather returns only when its worker has ended, and
 * the figures are then reported one by one from the finished map.
 */
#include "fsstats/PlaxenActivity.h"

#include <memory>

#include "fsstats/DeviceClass.h"
#include "fsstats/TreeWalkProvider.h"
#include "fsstats/VolumeStatisticsTask.h"
#include "platform/core/DeviceRoot.h"
#include "platform/stats/StatisticsSink.h"

void reportScalar(const std::string& key, std::int64_t value) {
    // The result is not looked at, so a key that fails does not hold up those after it.
    [[maybe_unused]] const auto reported = orvo::StatisticsSink::setScalar(key, value);
}

void activityHandler(orvo::BackgroundActivity& activity) {
    if (activity.state() != orvo::BackgroundActivity::kRun) {
        return;
    }
    VolumeStatisticsTask task(std::make_shared<TreeWalkProvider>(),
                              orvo::DeviceRoot::path(kPlaxenVolume), deviceClass());
    for (const auto& [key, value] : task.gatherVolumeStatistics()) {
        reportScalar(key, value);
    }
}
