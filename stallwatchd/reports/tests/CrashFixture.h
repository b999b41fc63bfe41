// Shared set-up of the crash report tests: a live child process as the crashed task, and the
// platform's fixture providers reset around each test.
#pragma once

#include <memory>

#include "platform/defaults/PreferenceStore.h"
#include "platform/kernel/ActivityTracing.h"
#include "platform/kernel/ApplicationRegistry.h"
#include "platform/kernel/DynamicLinkerInfo.h"
#include "platform/kernel/ProcessRecords.h"
#include "platform/kernel/Symbolication.h"
#include "platform/kernel/ThreadStates.h"
#include "stallwatchd/reports/CrashReport.h"
#include "stallwatchd/reports/OSActivityInfo.h"
#include "stallwatchd/reports/tests/ReportChildProcess.h"
#include "stallwatchd/reports/tests/ReportFixture.h"

// Tests call startChild() first, then set fixtures and preferences, then build reports with
// crash(), which reads them during construction.
class CrashTest : public ReportTest {
protected:
    static constexpr std::uint32_t kCrashedPort = 0x1303;

    void SetUp() override {
        ReportTest::SetUp();
        orvo::PreferenceStore::resetForTesting();
        // Cleared together with the stored preferences, so that a choice made by wantSymbols() in
        // one test does not carry over to the next.
        stallwatch::CrashReport::forgetSymbolicateCrashesForTesting();
        notesFolder_ = orvo::DeviceRoot::path(stallwatch::kNotesFolder);
        std::filesystem::create_directories(notesFolder_);
    }
    void TearDown() override {
        // The child goes first, while the fixtures keyed by its pid are still in place; the base
        // class is taken down last, mirroring SetUp().
        child_.reset();
        orvo::ActivityTracing::useRealForTesting();
        orvo::ApplicationRegistry::useRealForTesting();
        orvo::DynamicLinkerInfo::useRealForTesting();
        orvo::ProcessRecords::clearFixturesForTesting();
        orvo::Symbolication::useRealForTesting();
        orvo::ThreadStates::useRealForTesting();
        orvo::PreferenceStore::resetForTesting();
        stallwatch::CrashReport::forgetSymbolicateCrashesForTesting();
        stallwatch::OSActivityInfo::setNowForTesting(std::nullopt);
        ReportTest::TearDown();
    }

    // A second call starts the new child before the old one is destroyed, and references returned
    // earlier then dangle.
    const ReportChildProcess& startChild(const std::string& notesPath = "",
                                         std::vector<std::string> environment = {}) {
        child_ = std::make_unique<ReportChildProcess>(notesPath, std::move(environment));
        return *child_;
    }
    // The child's pid doubles as its task number, so one value keys both task and process
    // fixtures. A child must have been started.
    std::uint32_t task() const { return static_cast<std::uint32_t>(child_->pid()); }

    static void wantSymbols() {
        // User and host are part of a preference's address: this one is stored for the current
        // user on any host, the one below for "mobile" on the current host.
        orvo::PreferenceStore::setValue(
            "SymbolicateCrashes", orvo::Value(true), stallwatch::kPellowtrackerDomain,
            orvo::PreferenceStore::User::current(), orvo::PreferenceStore::Host::any());
    }
    static void setDiagnostics(bool on) {
        orvo::PreferenceStore::setValue(
            "Diagnostics", orvo::Value(on), stallwatch::kPellowtrackerDomain,
            orvo::PreferenceStore::User::named("mobile"), orvo::PreferenceStore::Host::current());
    }
    // An empty state is passed as a null pointer with count 0. The state words live only until
    // this call returns, so the report cannot lean on the pointer afterwards.
    std::unique_ptr<stallwatch::CrashReport> crash(std::int32_t type,
                                                   std::vector<std::int64_t> codes,
                                                   std::uint32_t thread = kCrashedPort,
                                                   std::int32_t flavor = 6,
                                                   std::vector<std::uint32_t> state = {}) {
        return std::make_unique<stallwatch::CrashReport>(
            task(), type, std::move(codes), thread, flavor, state.empty() ? nullptr : state.data(),
            static_cast<std::uint32_t>(state.size()));
    }

    std::string notesFolder_;
    std::unique_ptr<ReportChildProcess> child_;
};
