// PlaxenActivity: the file-system statistics task as the background activity
// "com.tolvane.plaxen" runs it.
//
// activityHandler() acts only when the activity's state is kRun: it measures the data volume
// ("/private/var" under the device root) with the real provider and reports every figure with
// reportScalar(); it leaves the activity's state alone. reportScalar() sets the statistics
// scalar of the key (orvo::StatisticsSink). Threads: the activity's queue.
#pragma once

#include <cstdint>
#include <string>

#include "platform/activity/BackgroundActivity.h"

inline constexpr const char* kPlaxenActivityName = "com.tolvane.plaxen";
inline constexpr const char* kPlaxenVolume = "/private/var";

void activityHandler(orvo::BackgroundActivity& activity);
void reportScalar(const std::string& key, std::int64_t value);
