// A fresh daemon per test: a device root of its own, the preferences written as the test says,
// the daemon started in this process (its main run loop driven by the test) and the log captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/defaults/PreferenceStore.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/kernel/DeviceProperties.h"
#include "platform/kernel/ProcessNames.h"
#include "platform/syslog/SystemLog.h"
#include "stallwatchd/Daemon.h"
#include "stallwatchd/StallWatch.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

// A test calls writePreferences() first if it needs any, then startDaemon(), and then looks at the
// shared state, the preferences file or the log. The daemon shares this process's singletons, so
// both the constructor and the destructor reset them to keep tests apart.
class DaemonFixture : public ::testing::Test {
protected:
    DaemonFixture() {
        stallwatch::StallWatch::shared().reset();
        orvo::PreferenceStore::resetForTesting();
        orvo::SystemLog::startCapturingForTesting();
    }
    ~DaemonFixture() override {
        // The daemon goes first, while the state it uses is still there. Resetting StallWatch
        // before this would pull that state from under it.
        daemon_.reset();
        // An episode under way reads the shared state: let it end first.
        orvo::runMainUntil([] { return stallwatch::StallWatch::shared().__taking_stackshot == 0; },
                           std::chrono::seconds(20));
        // Runs what is still queued on the main loop, so that no leftover work meets the state of
        // the next test.
        orvo::runMainUntilIdle();
        stallwatch::StallWatch::shared().reset();
        orvo::SystemLog::stopCapturingForTesting();
        orvo::DeviceProperties::clearAnswersForTesting();
        orvo::ProcessNames::clearForTesting();
        orvo::PreferenceStore::resetForTesting();
    }

    std::string preferencesPath() const {
        return (sandbox_.root() / "var/mobile/Library/Preferences/com.tolvane.da.plist").string();
    }
    // Call this before startDaemon() for values the daemon should find at start. A failed ASSERT
    // returns from this helper only; the test itself goes on.
    void writePreferences(const orvo::Dictionary& values) {
        std::filesystem::create_directories(std::filesystem::path(preferencesPath()).parent_path());
        auto bytes =
            orvo::PropertyList::write(orvo::Value(values), orvo::PropertyList::Format::Xml);
        ASSERT_TRUE(bytes);
        ASSERT_THAT(orvo::Files::writeAtomically(preferencesPath(), *bytes), orvo::testing::IsOk());
    }
    // A file that can't be read, bytes that don't parse and a value that isn't a dictionary all
    // come back as an empty dictionary.
    orvo::Dictionary readPreferences() const {
        auto bytes = orvo::Files::read(preferencesPath());
        auto value = orvo::PropertyList::parse(bytes ? *bytes : orvo::Data());
        return value && value->dictionary() ? *value->dictionary() : orvo::Dictionary{};
    }

    void startDaemon() {
        auto daemon = stallwatch::Daemon::start();
        ASSERT_TRUE(daemon);
        daemon_ = std::move(daemon.value());
        // Lets the work queued during the start finish before the test looks at its effects.
        orvo::runMainUntilIdle();
    }

    // The messages logged since the test began that contain `text`.
    bool logged(const std::string& text) {
        // Records are handed over only by stopping the capture, so they are kept in log_ and the
        // capture restarts.
        auto records = orvo::SystemLog::stopCapturingForTesting();
        log_.insert(log_.end(), records.begin(), records.end());
        orvo::SystemLog::startCapturingForTesting();
        return std::any_of(log_.begin(), log_.end(), [&](const auto& r) {
            return r.message.find(text) != std::string::npos;
        });
    }

    stallwatch::StallWatch& sw() { return stallwatch::StallWatch::shared(); }
    // stateFile must be set before this is called.
    stallwatch::watch_slot& slot(std::size_t i) { return sw().stateFile->slot(i); }

    // Members are destroyed in reverse order, so the sandbox outlasts the daemon.
    DeviceSandbox sandbox_;
    std::unique_ptr<stallwatch::Daemon> daemon_;
    std::vector<orvo::SystemLog::Record> log_;
};
