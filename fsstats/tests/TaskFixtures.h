// Fixtures of the statistics task's tests: a provider whose answer word j is j + 1, with
// failures, a blocking request and hooks, and a fresh device root with its lock state.
#pragma once

#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "fsstats/FileSystemInfoProvider.h"
#include "fsstats/VolumeStatisticsTask.h"

class FixtureProvider : public FileSystemInfoProvider {
public:
    FixtureProvider();
    ~FixtureProvider() override;

    orvo::Result<VolumeCounts> volumeCounts(const std::string& volume) override;
    orvo::Result<VolumeStatistics> volumeStatistics(const std::string& volume) override;
    int query(const std::string& volume, FileSystemInfoRequest& request,
              const Interruption& interruption) override;

    std::uint32_t wordBase = 1;  // word j answers j + wordBase
    VolumeCounts counts{123'456, 7'890};
    VolumeStatistics statistics{4096, 1'000'000, 250'000};
    bool countsFail = false;
    bool statisticsFail = false;
    std::set<std::uint32_t> failingTypes;
    std::uint32_t blockingType = 0;  // this request waits until interrupted
    std::function<void()> whenBlocking;
    std::atomic<bool> blocked{false};
    std::atomic<int> blockResult{-1};
    std::vector<std::uint32_t> issued;

private:
    int pipe_[2] = {-1, -1};
};

// A fresh, empty device root, removed with everything in it at the next call or when the test
// process ends.
void useFreshDeviceRoot();
// Sets a named notification's state (the lock state: 1 locked, 0 unlocked).
void setState(const char* notification, std::uint64_t state);
// Sets the state and posts it, as the device does when it unlocks.
void postState(const char* notification, std::uint64_t state);

using Statistics = VolumeStatisticsTask::Statistics;
std::set<std::string> keysOf(const Statistics& statistics);
std::string key(const std::string& name);
