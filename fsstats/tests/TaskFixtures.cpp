/*
 * Supplies the scripted provider and the device state that the task's tests run against. A query
 * is recorded first, then refused, held or answered according to the fields a test has set. The
 * held request waits on a pipe that stays silent, so a real signal has to end it. The free
 * functions swap the device root, set or post notification states and build key names.
 */
#include "fsstats/tests/TaskFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/core/DeviceRoot.h"
#include "platform/notify/NamedNotification.h"
#include "testing/support/TemporaryFolder.h"

FixtureProvider::FixtureProvider() {
    if (::pipe(pipe_) != 0) {
        ADD_FAILURE() << "pipe";
    }
}

FixtureProvider::~FixtureProvider() {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

orvo::Result<VolumeCounts> FixtureProvider::volumeCounts(const std::string&) {
    if (countsFail) {
        return orvo::Error{orvo::kPosixErrorDomain, EIO, {}};
    }
    return counts;
}

orvo::Result<VolumeStatistics> FixtureProvider::volumeStatistics(const std::string&) {
    if (statisticsFail) {
        return orvo::Error{orvo::kPosixErrorDomain, EIO, {}};
    }
    return statistics;
}

int FixtureProvider::query(const std::string&, FileSystemInfoRequest& request,
                           const Interruption& interruption) {
    // Recorded before any check, so refused and interrupted requests also appear in the list.
    issued.push_back(request.type());
    if (request.version() != 1) {
        return EINVAL;
    }
    if (failingTypes.count(request.type()) != 0) {
        return EIO;
    }
    if (request.type() == blockingType) {
        // Set before the hook and the wait, so a test thread that sees it knows the request has
        // been reached, though perhaps not yet the wait itself. The hook runs on the thread that
        // issued the request.
        blocked = true;
        if (whenBlocking) {
            whenBlocking();
        }
        // Nothing is ever written to the pipe: only the stop ends this wait.
        blockResult = interruption.waitReadable(pipe_[0]);
        return blockResult;
    }
    for (std::size_t j = 0; j < FileSystemInfoRequest::kAnswerWords; ++j) {
        request.setWord(j, static_cast<std::uint32_t>(j) + wordBase);
    }
    return 0;
}

void useFreshDeviceRoot() {
    static std::unique_ptr<orvo::testing::TemporaryFolder> root;
    auto fresh = std::make_unique<orvo::testing::TemporaryFolder>();
    orvo::DeviceRoot::setForTesting(fresh->path().string());
    // The device root already points to the new folder when this assignment destroys the previous
    // one. The static pointer keeps the current folder alive between calls.
    root = std::move(fresh);
}

void setState(const char* notification, std::uint64_t state) {
    // A failed ASSERT leaves this helper alone; the calling test records the failure and goes on.
    ASSERT_TRUE(orvo::NamedNotification::setState(notification, state));
}

void postState(const char* notification, std::uint64_t state) {
    // The state is set before the post, so a watcher that reads it on delivery finds the new
    // value.
    setState(notification, state);
    ASSERT_TRUE(orvo::NamedNotification::post(notification));
}

std::set<std::string> keysOf(const Statistics& statistics) {
    std::set<std::string> keys;
    for (const auto& [name, value] : statistics) {
        keys.insert(name);
    }
    return keys;
}

std::string key(const std::string& name) {
    return kFileSystemInfoKeyPrefix + name;
}
