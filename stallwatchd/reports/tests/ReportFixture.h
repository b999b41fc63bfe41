// Shared set-up of the report tests: a fresh device root, UTC as the local zone, a fixed uname
// record and device answers, and the process-wide time-out flag cleared.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/kernel/DeviceProperties.h"
#include "platform/kernel/LogStore.h"
#include "platform/kernel/SystemFacts.h"
#include "stallwatchd/reports/TolvaneErrorReport.h"

// SetUp makes a temporary directory and points the device root at it, so what the write helpers
// store under a device path lands in that tree, and TearDown drops the overrides and deletes it.
// The overrides are set through static calls and so outlive a test unless they are undone. A
// derived fixture therefore calls this SetUp before its own steps and this TearDown after them.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/report-test-XXXXXX";
        root_ = ::mkdtemp(pattern);
        orvo::DeviceRoot::setForTesting(root_);
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        orvo::SystemFacts::setForTesting(orvo::SystemFacts{
            "Orvo", "device", "21.4.0", "Orvo Kernel 21.4.0: root", "Quennet7,2"});
        orvo::DeviceProperties::Answers answers;
        answers.inverseDeviceIdentifier = "key-of-the-device";
        answers.uniqueDeviceIdentifier = "udid-of-the-device";
        orvo::DeviceProperties::setAnswersForTesting(answers);
        orvo::LogStore::useRealForTesting();
        stallwatch::TolvaneErrorReport::resetSystemLogTimedOutForTesting();
        stallwatch::TolvaneErrorReport::setGuardTimeoutForTesting(std::nullopt);
    }
    void TearDown() override {
        orvo::LogStore::useRealForTesting();
        stallwatch::TolvaneErrorReport::setGuardTimeoutForTesting(std::nullopt);
        stallwatch::TolvaneErrorReport::resetSystemLogTimedOutForTesting();
        orvo::DeviceProperties::clearAnswersForTesting();
        orvo::SystemFacts::setForTesting(std::nullopt);
        orvo::DeviceRoot::setForTesting("");
        std::filesystem::remove_all(root_);
    }

    // The answers are replaced as a whole, so both identifiers are given again; otherwise a test
    // that turns the internal flag on would lose the values set in SetUp.
    void setInternal(bool internal) {
        orvo::DeviceProperties::Answers answers;
        answers.internalBuild = internal;
        answers.inverseDeviceIdentifier = "key-of-the-device";
        answers.uniqueDeviceIdentifier = "udid-of-the-device";
        orvo::DeviceProperties::setAnswersForTesting(answers);
    }
    void writeDeviceFile(const std::string& devicePath, const std::string& text) {
        // Device paths are absolute, such as /System/version.plist, and are mapped below the
        // temporary root. Missing parent folders are made first because ofstream does not create
        // them.
        std::filesystem::path path = orvo::DeviceRoot::path(devicePath);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    void writeVersion(const std::string& devicePath, orvo::Dictionary record) {
        auto bytes = orvo::PropertyList::write(orvo::Value(std::move(record)),
                                               orvo::PropertyList::Format::Xml);
        writeDeviceFile(devicePath, std::string(bytes->begin(), bytes->end()));
    }

    std::string root_;
};
