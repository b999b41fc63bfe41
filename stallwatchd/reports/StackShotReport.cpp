/*
 * Captures the system's state into members and later joins them into one text. traceLen_ links the
 * two halves: -1 means that no stackshot is held, so building a text captures first, and building
 * it resets the value. Readings that may hang run in guarded blocks that fill a shared record; the
 * report copies the record only if its done flag is set, and otherwise keeps its old values or,
 * for the time, uses a fallback. Failures of the stackshot become lines of the report and do not
 * stop it.
 */
#include "stallwatchd/reports/StackShotReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/core/Clock.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/Stackshot.h"
#include "platform/kernel/Thermal.h"
#include "stallwatchd/StackshotRenderer.h"
#include "stallwatchd/reports/GlobalBinaryImages.h"
#include "stallwatchd/reports/ReportDates.h"
#include "stallwatchd/reports/ReportFormat.h"

namespace stallwatch {

namespace {

// Shared by all reports of the process, since file-format times must be told apart across reports.
orvo::Mutex previousMutex;
std::string previousFileTime ORVO_GUARDED_BY(previousMutex);

// The block sets done last, under the same mutex as the values, so a reader that sees it true sees
// a complete reading. The two records below work the same way.
struct ThermalReading {
    orvo::Mutex mutex;
    bool done ORVO_GUARDED_BY(mutex) = false;
    std::int32_t level ORVO_GUARDED_BY(mutex) = 0;
    std::vector<std::int64_t> values ORVO_GUARDED_BY(mutex);
};

struct TraceReading {
    orvo::Mutex mutex;
    bool done ORVO_GUARDED_BY(mutex) = false;
    std::string base64 ORVO_GUARDED_BY(mutex);
    std::uint64_t eventCount ORVO_GUARDED_BY(mutex) = 0;
};

struct TimeReading {
    orvo::Mutex mutex;
    bool done ORVO_GUARDED_BY(mutex) = false;
    std::string time ORVO_GUARDED_BY(mutex);
    std::string fileTime ORVO_GUARDED_BY(mutex);
};

}  // namespace

// The trace helper exists only on internal or carrier installs, so ktraceUtil_ is null elsewhere
// and its users must test it.
StackShotReport::StackShotReport(const std::string& reason,
                                 std::vector<std::int64_t> exceptionCodes)
    : TolvaneErrorReport(kStackshotProblemType), exceptionCode_(std::move(exceptionCodes)) {
    setReason(reason);
    if (isInternalOrCarrierInstall()) {
        ktraceUtil_ = std::make_unique<KTraceUtil>();
    }
}

// Compares with the text built so far, so "a\n\n\nb" becomes "a\nb" while single newlines stay.
void StackShotReport::setReason(const std::string& reason) {
    reason_.clear();
    for (char c : reason) {
        if (c != '\n' || !reason_.ends_with('\n')) {
            reason_ += c;  // a run of two or more newlines becomes one
        }
    }
}

// On success sets traceBuf_ and traceLen_ together. On failure it leaves both alone, so the caller
// must have reset them, and the reason is in traceErrorString_.
void StackShotReport::takeStackshot() {
    std::size_t size = kInitialTraceBufferSize;
    for (;;) {
        std::vector<std::uint8_t> buffer;
        try {
            buffer.resize(size);
        } catch (const std::bad_alloc&) {
            traceErrorString_ +=
                formatText("Could not allocate %zd bytes for stackshot trace buffer\n.",
                           static_cast<ssize_t>(size));
            return;
        }
        auto taken = orvo::Stackshot::take(buffer.data(), size, {});
        if (taken) {
            // Drops the unused tail so that the buffer's size agrees with traceLen_.
            buffer.resize(taken->size);
            traceBuf_ = std::move(buffer);
            traceLen_ = static_cast<std::int64_t>(taken->size);
            return;
        }
        int code = static_cast<int>(taken.error().code);
        // Only ENOSPC means that a larger buffer may help; any other error ends the attempt.
        if (code != ENOSPC) {
            traceErrorString_ += formatText("Stackshot syscall failed with error %d: %s\n", code,
                                            std::strerror(code));
            return;
        }
        // The sizes tried are 262144, 524288, 1048576 and 2097152; the next doubling exceeds the
        // limit and gives up. Each retry adds a message, which stays in the report even if a later
        // try succeeds.
        size *= 2;
        if (size > kMaxTraceBufferSize) {
            traceErrorString_ +=
                formatText("Max stackshot trace buffer size (%d bytes) reached, giving up.\n",
                           static_cast<int>(kMaxTraceBufferSize));
            return;
        }
        traceErrorString_ +=
            formatText("Stackshot trace buffer size too small, trying again with %zd bytes.\n",
                       static_cast<ssize_t>(size));
    }
}

void StackShotReport::readThermal() {
    auto reading = std::make_shared<ThermalReading>();
    logSafely([reading] {
        std::int32_t level = orvo::Thermal::level();
        std::vector<std::int64_t> values = orvo::Thermal::sensorValues();
        // Locked only after the sensor calls, so a call that hangs does not hold the mutex that
        // the report's thread takes next.
        orvo::MutexLock guard(reading->mutex);
        reading->level = level;
        reading->values = std::move(values);
        reading->done = true;
    });
    orvo::MutexLock guard(reading->mutex);
    if (reading->done) {
        thermalNotificationCurrentLevel_ = reading->level;
        thermalSensorValues_ = reading->values;
    }
}

// Takes both texts from one clock reading, so they name the same moment.
void StackShotReport::readAcquireTime() {
    auto reading = std::make_shared<TimeReading>();
    bool timedOut = executeWithTimeout(guardTimeout(kAcquireTimeTimeoutMs), [reading] {
        double now = orvo::Clock::wall().secondsSince1970();
        std::string time = localText(now, "%Y-%m-%d %H:%M:%S %z");
        std::string fileTime = localText(now, "%Y-%m-%d-%H%M%S");
        {
            orvo::MutexLock guard(previousMutex);
            // A second report within the same second gets milliseconds: after "2001-02-03-040506"
            // comes "2001-02-03-040506.250". The stored time stays the one without them, so a
            // third report in that second is recognised too.
            if (fileTime == previousFileTime) {
                fileTime = localText(now, "%Y-%m-%d-%H%M%S.%F");
            } else {
                previousFileTime = fileTime;
            }
        }
        orvo::MutexLock guard(reading->mutex);
        reading->time = std::move(time);
        reading->fileTime = std::move(fileTime);
        reading->done = true;
    });
    orvo::MutexLock guard(reading->mutex);
    // After a time-out the fallback is used even if the block finishes just before this lock.
    if (timedOut || !reading->done) {
        acquireTime_ = "<time unavailable>";
        acquireTimeFileFormat_ = "recently";
        return;
    }
    acquireTime_ = reading->time;
    acquireTimeFileFormat_ = reading->fileTime;
}

void StackShotReport::captureKTrace() {
    auto reading = std::make_shared<TraceReading>();
    bool verbose = ktraceUtil_->verbose();
    logSafely([reading, verbose] {
        // The block works on its own KTraceUtil because the report's one may be destroyed while
        // the block still runs. Only the verbose flag goes in, and the text and event count come
        // back.
        KTraceUtil util;
        util.setVerbose(verbose);
        util.captureBase64Trace();
        orvo::MutexLock guard(reading->mutex);
        reading->base64 = util.base64String();
        reading->eventCount = util.eventCount();
        reading->done = true;
    });
    orvo::MutexLock guard(reading->mutex);
    if (reading->done) {
        ktraceUtil_->setBase64String(reading->base64);
        ktraceUtil_->setEventCount(reading->eventCount);
    }
}

void StackShotReport::acquireStackshotWithKTrace(bool withKTrace) {
    // The old capture is dropped first, so a failed new one leaves traceLen_ at -1 and no earlier
    // stackshot is shown as current.
    traceErrorString_.clear();
    traceBuf_.clear();
    traceLen_ = -1;
    takeStackshot();
    std::vector<orvo::MemoryStatus::Entry> list = orvo::MemoryStatus::priorityList();
    // An empty list counts as a failed reading, which frontmostText() reports in words.
    if (!list.empty()) {
        jpListEntries_ = std::move(list);
        havePriorityList_ = true;
    }
    readThermal();
    readAcquireTime();
    if (withKTrace && ktraceUtil_ && isInternalOrCarrierInstall()) {
        captureKTrace();
    }
}

// The sensors decide: without sensor values the level is not printed either.
std::string StackShotReport::thermalText() const {
    if (thermalSensorValues_.empty()) {
        return "Thermal data unavailable";
    }
    std::string text = formatText("Thermal Level:       %d\nThermal Sensors:     ",
                                  thermalNotificationCurrentLevel_);
    for (std::size_t i = 0; i < thermalSensorValues_.size(); ++i) {
        text += (i ? " " : "") + std::to_string(thermalSensorValues_[i]);
    }
    return text;
}

// Prints a line for each frontmost entry, and nothing if a list is held but no entry is frontmost.
std::string StackShotReport::frontmostText() const {
    if (!havePriorityList_) {
        return "Could not get the memory-status priority list\n";
    }
    std::string text;
    for (const auto& entry : jpListEntries_) {
        if (isFrontmost(entry)) {
            text += formatText("Frontmost process PID:    %d\n", entry.pid);
        }
    }
    return text;
}

std::string StackShotReport::systemReportWithKTrace(bool withKTrace) {
    // A capture already held is used as it is, so withKTrace then starts no trace and only decides
    // whether an existing one is appended. The capture must precede the header, which prints its
    // time and thermal values.
    if (traceLen_ < 0) {
        acquireStackshotWithKTrace(withKTrace);
    }
    std::string kernel = kernelVersionDescription().value_or("(null)");
    std::string out = "Incident Identifier: " + incidentID() +
                      "\nPellowtracker Key:   " + deviceID() +
                      "\nHardware Model:      " + hardwareModel() +
                      "\nOS Version:          " + systemVersionDescription() + "\n" +
                      systemIDWithDescription(true) + "Kernel version:      " + kernel +
                      "\nDate:                " + acquireTime_ +
                      "\nException Code:      " + exceptionCodesDescription() +
                      "\nReason:              " + reason_ + "\n\n" + thermalText() + "\n\n";
    out += frontmostText();
    out += traceErrorString_;
    // One dictionary goes to the stackshot's rendering and then to the shared-cache text, so that
    // order matters. It stays empty when no stackshot was taken.
    ImageDictionary images;
    if (traceLen_ >= 0) {
        stackshotDescription(out, traceBuf_.data(), static_cast<std::size_t>(traceLen_),
                             jpListEntries_.size(), jpListEntries_.data(), images);
    }
    // Reset only after the rendering and frontmostText() have used the buffer and the list.
    traceBuf_.clear();
    traceLen_ = -1;
    jpListEntries_.clear();
    havePriorityList_ = false;
    out += globalBinaryImagesDescription(images);  // a text, empty without caches
    if (includeSyslog_) {
        out += getSyslogForPid(0, "\n\nSyslog:\n");
    }
    out += "\n**End**\n";
    if (withKTrace && ktraceUtil_ && !ktraceUtil_->base64String().empty()) {
        out += "ktrace:\n" + ktraceUtil_->base64String();
    }
    return out;
}

std::string StackShotReport::ktraceString() const {
    return ktraceUtil_ ? ktraceUtil_->base64String() : "";
}

// The cast keeps the low 32 bits of each code: 1 and 0x100000002 give "0x00000001, 0x00000002".
std::string StackShotReport::exceptionCodesDescription() const {
    std::string text;
    for (std::size_t i = 0; i < exceptionCode_.size(); ++i) {
        text += formatText("%s0x%08x", i ? ", " : "", static_cast<unsigned>(exceptionCode_[i]));
    }
    return text;
}

void StackShotReport::forgetPreviousFileTimeForTesting() {
    orvo::MutexLock guard(previousMutex);
    previousFileTime.clear();
}

}  // namespace stallwatch
