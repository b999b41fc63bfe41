// TolvaneErrorReport: the base of the report library's reports (StackShotReport, CrashReport).
//
// It gives what every report of the device shares: the incident identifier (a UUID made on first
// use), the device key, the hardware model, the OS, UDID and kernel lines, an excerpt of the
// system log, and two guards against platform calls that may hang:
// - executeWithTimeout() runs a block on the default global queue and waits for it at most the
//   given milliseconds; a block that overruns is never cancelled and keeps running on its own
//   thread, so it may touch only what it owns or shares ownership of (the blocks of this library
//   capture std::shared_ptr state, never the report or the caller's locals);
// - logSafely() runs a logging block under a 2000 ms guard; after the first time-out (of it or of
//   the system-log read, 3000 ms) no report of the process logs or reads the log again.
// The device-properties query runs under a 2000 ms guard too: no answer in time gives the key
// ending "01", an empty answer the key ending "02"; a late answer lands in state the report
// shares with the block and is not used by that report.
//
// Ownership: reports are held by std::shared_ptr; the log type is a constant that outlives the
// report. Threads: one thread uses a report at a time; the guards may be used from any thread.
// Errors: nothing fails; every failed query gives its documented fallback text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/Mutex.h"

namespace stallwatch {

inline constexpr std::string_view kStackshotProblemType = "stackshot";
inline constexpr std::string_view kCrashProblemType = "crash";

class TolvaneErrorReport {
public:
    static constexpr std::uint32_t kLogTimeoutMs = 2000;
    static constexpr std::uint32_t kDeviceQueryTimeoutMs = 2000;
    static constexpr std::uint32_t kSyslogTimeoutMs = 3000;
    static constexpr std::string_view kDeviceKeyNoAnswer =
        "baadbaadbaaadbaaaadbaadbaadbaaadbaaaad01";
    static constexpr std::string_view kDeviceKeyEmpty = "baadbaadbaaadbaaaadbaadbaadbaaadbaaaad02";

    explicit TolvaneErrorReport(std::string_view logType);
    virtual ~TolvaneErrorReport() = default;
    TolvaneErrorReport(const TolvaneErrorReport&) = delete;
    TolvaneErrorReport& operator=(const TolvaneErrorReport&) = delete;

    std::string_view logType() const { return logType_; }
    std::string incidentID();
    std::string deviceID();
    std::string hardwareModel() const;
    bool isQuennet() const;
    bool isInternalInstall() const;
    bool isCarrierInstall() const;
    bool isInternalOrCarrierInstall() const;
    std::string getSyslogForPid(pid_t pid, std::string_view prefix) const;
    virtual std::string description();
    virtual std::uint32_t uid() const { return 0; }

    // True when the block had not finished when the time ran out.
    static bool executeWithTimeout(std::uint32_t milliseconds, std::function<void()> code);
    static void logSafely(std::function<void()> block);
    static std::string systemVersionDescription();
    static std::string systemIDWithDescription(bool withLabel);
    static std::optional<std::string> kernelVersionDescription();
    static std::string_view xattr_name() { return "LogType"; }

    // Test seams: the fixed guards (log, device query, system log) wait `milliseconds` instead;
    // an empty value returns to the fixed times. The time-out flag starts false again.
    static void setGuardTimeoutForTesting(std::optional<std::uint32_t> milliseconds);
    static void resetSystemLogTimedOutForTesting();
    static bool systemLogTimedOut();

protected:
    void setIncidentIDValue(std::string incidentID) { incidentID_ = std::move(incidentID); }

private:
    // Written by the device query's block, which may outlive the report.
    struct DeviceAnswer {
        orvo::Mutex mutex;
        std::optional<std::string> value ORVO_GUARDED_BY(mutex);
    };

    std::string_view logType_;
    std::optional<std::string> incidentID_;
    std::optional<std::string> deviceID_;
};

// The guard time of a fixed guard (its own time, or the test's).
std::uint32_t guardTimeout(std::uint32_t fixedMilliseconds);

}  // namespace stallwatch
