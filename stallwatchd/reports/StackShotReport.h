// StackShotReport: an on-demand system stackshot report as one text.
//
// The report holds a reason (runs of newlines collapsed to one) and exception codes. Asking for
// its text captures first when no stackshot is held: a system-wide stackshot into a buffer that
// starts at 256 KiB and doubles while the kernel says it is too small (at most 2 MiB), the
// memory-status priority list, the thermal level and sensors (under the guarded log), the capture
// time (under a 2000 ms guard) and, on internal or carrier installs, a kernel trace. The text is
// the header, the frontmost processes, the capture's messages, the rendered stackshot, the
// shared caches' images, optionally the system log, "**End**" and optionally the base64 trace;
// the stackshot and the list are freed once the text is built, so a second text captures again.
//
// Guarded blocks write only into state they share ownership of (std::shared_ptr), never into the
// report, so a block that outlives its time-out touches nothing freed. Threads: one thread uses
// a report at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/MemoryStatus.h"
#include "stallwatchd/reports/KTraceUtil.h"
#include "stallwatchd/reports/TolvaneErrorReport.h"

namespace stallwatch {

class StackShotReport : public TolvaneErrorReport {
public:
    static constexpr std::size_t kInitialTraceBufferSize = 262'144;
    static constexpr std::size_t kMaxTraceBufferSize = 2'097'152;
    static constexpr std::uint32_t kAcquireTimeTimeoutMs = 2000;

    StackShotReport(const std::string& reason, std::vector<std::int64_t> exceptionCodes);

    void setIncidentID(std::string incidentID) { setIncidentIDValue(std::move(incidentID)); }
    void setReason(const std::string& reason);
    const std::string& reason() const { return reason_; }
    void acquireStackshotWithKTrace(bool withKTrace);
    void acquireStackshotWithKTrace() { acquireStackshotWithKTrace(true); }
    void acquireStackshotWithoutKTrace() { acquireStackshotWithKTrace(false); }
    std::string description() override { return systemReport(); }
    std::string systemReport() { return systemReportWithKTrace(false); }
    std::string systemReportWithKTrace(bool withKTrace);
    std::string ktraceString() const;
    std::string exceptionCodesDescription() const;
    const std::string& acquireTime() const { return acquireTime_; }
    const std::string& acquireTimeFileFormat() const { return acquireTimeFileFormat_; }
    const std::string& traceErrorString() const { return traceErrorString_; }
    bool includeSyslog() const { return includeSyslog_; }
    void setIncludeSyslog(bool include) { includeSyslog_ = include; }
    bool hasKTraceUtil() const { return ktraceUtil_ != nullptr; }

    // The file-format time of the previous report of the process is forgotten.
    static void forgetPreviousFileTimeForTesting();

private:
    void takeStackshot();
    void readThermal();
    void readAcquireTime();
    void captureKTrace();
    std::string thermalText() const;
    std::string frontmostText() const;

    std::string reason_;
    std::vector<std::int64_t> exceptionCode_;
    std::unique_ptr<KTraceUtil> ktraceUtil_;
    std::string acquireTime_;
    std::string acquireTimeFileFormat_;
    std::int32_t thermalNotificationCurrentLevel_ = 0;
    std::vector<std::int64_t> thermalSensorValues_;
    bool havePriorityList_ = false;
    std::vector<orvo::MemoryStatus::Entry> jpListEntries_;
    std::string traceErrorString_;
    std::vector<std::uint8_t> traceBuf_;
    std::int64_t traceLen_ = -1;
    bool includeSyslog_ = true;
};

}  // namespace stallwatch
