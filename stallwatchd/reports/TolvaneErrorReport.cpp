/*
 * Collects the device, system and log facts that reports print, and puts a time limit on the calls
 * that may stall. The device query, the log read and logSafely() go through executeWithTimeout(),
 * which hands a block to the global queue and waits on a dispatch group. Two process-wide atomics
 * steer this: one remembers that a log call has timed out, the other can replace the guard times.
 * The incident and device identifiers are cached in the report, so a report keeps the values it
 * first gave.
 */
#include "stallwatchd/reports/TolvaneErrorReport.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"
#include "platform/kernel/DeviceProperties.h"
#include "platform/kernel/LogStore.h"
#include "platform/kernel/SystemFacts.h"
#include "stallwatchd/reports/ReportDates.h"
#include "stallwatchd/reports/ReportLog.h"

namespace stallwatch {

namespace {

// Set by getSyslogForPid() or logSafely() on a time-out and read by both, so a stall in one also
// stops the other. Nothing but the test reset clears it.
std::atomic<bool> logTimedOut{false};
// -1 means that no test time is set. The signed 64-bit type leaves room for that mark beside all
// 32-bit times, including 0.
std::atomic<std::int64_t> testGuardTimeout{-1};

constexpr const char* kCarrierSettingsBundle =
    "/TolvaneInternal/Library/PreferenceBundles/Carrier Settings.bundle";

// An unreadable file goes to the parser as empty data, so a read failure and a malformed list
// share one exit: whatever does not come out as a dictionary gives nullopt.
std::optional<orvo::Value> versionRecord(const char* devicePath) {
    auto bytes = orvo::Files::read(orvo::DeviceRoot::path(devicePath));
    auto plist = orvo::PropertyList::parse(bytes ? *bytes : orvo::Data());
    if (!plist || !plist->isDictionary()) {
        return std::nullopt;
    }
    return std::move(plist).value();
}

std::string recordText(const std::optional<orvo::Value>& record, const char* key) {
    const orvo::Value* value = record ? record->find(key) : nullptr;
    return value && value->text() ? *value->text() : "???";
}

std::string formatMessage(const orvo::LogStore::Message& message) {
    return localText(message.time, "%Y-%m-%d %H:%M:%S.%F") + " " + message.sender + "[" +
           std::to_string(message.pid) + "]: <" + message.level + "> " + message.text + "\n";
}

}  // namespace

std::uint32_t guardTimeout(std::uint32_t fixedMilliseconds) {
    // Zero counts as a test time, hence the comparison with >= 0.
    std::int64_t test = testGuardTimeout.load();
    return test >= 0 ? static_cast<std::uint32_t>(test) : fixedMilliseconds;
}

TolvaneErrorReport::TolvaneErrorReport(std::string_view logType) : logType_(logType) {}

std::string TolvaneErrorReport::incidentID() {
    if (!incidentID_) {
        incidentID_ = orvo::Uuid::make().string();
    }
    return *incidentID_;
}

std::string TolvaneErrorReport::deviceID() {
    if (deviceID_) {
        return *deviceID_;
    }
    auto answer = std::make_shared<DeviceAnswer>();
    (void)executeWithTimeout(guardTimeout(kDeviceQueryTimeoutMs), [answer] {
        auto value = orvo::DeviceProperties::inverseDeviceIdentifier();
        orvo::MutexLock guard(answer->mutex);
        answer->value = value && !value->empty() ? *value : std::string(kDeviceKeyEmpty);
    });
    // After a time-out the block may be writing at this moment, so the value is read under the
    // lock. An answer that lands before the lock is taken still counts; once deviceID_ is set, a
    // later one changes nothing.
    orvo::MutexLock guard(answer->mutex);
    deviceID_ = answer->value.value_or(std::string(kDeviceKeyNoAnswer));
    return *deviceID_;
}

std::string TolvaneErrorReport::hardwareModel() const {
    return orvo::SystemFacts::uname().machine.substr(0, 127);
}

bool TolvaneErrorReport::isQuennet() const {
    std::string machine = orvo::SystemFacts::uname().machine;
    if (machine.empty()) {
        logSafely([] { ReportLog::write(ReportLog::kError, "unable to run sysctl hw.machine"); });
        return false;
    }
    return machine.substr(0, 127).starts_with("Quennet");
}

bool TolvaneErrorReport::isInternalInstall() const {
    return orvo::DeviceProperties::isInternalBuild();
}

bool TolvaneErrorReport::isCarrierInstall() const {
    return orvo::DeviceProperties::isCarrierInstall();
}

bool TolvaneErrorReport::isInternalOrCarrierInstall() const {
    return isInternalInstall() || isCarrierInstall();
}

std::string TolvaneErrorReport::getSyslogForPid(pid_t pid, std::string_view prefix) const {
    if (!isInternalOrCarrierInstall()) {
        return "";
    }
    auto text = std::make_shared<std::string>();
    text->reserve(1024);
    // After an earlier time-out the whole read is skipped, prefix included, and the result is a
    // single newline.
    if (!logTimedOut.load()) {
        // The view may point into memory the caller frees after a time-out, so the block gets its
        // own copy.
        std::string ownPrefix(prefix);
        bool timedOut = executeWithTimeout(guardTimeout(kSyslogTimeoutMs), [text, ownPrefix, pid] {
            *text += ownPrefix;
            std::optional<pid_t> sender;
            // Pid 0 leaves the sender empty, which asks for the messages of all senders.
            if (pid != 0) {
                sender = pid;
            }
            std::optional<std::size_t> newest;
            if (!orvo::LogStore::isInMemory()) {
                newest = 256;
            }
            auto messages = orvo::LogStore::query(sender, newest);
            for (const auto& message : messages) {
                *text += formatMessage(message);
            }
            if (messages.empty()) {
                *text += "None found\n";
            }
        });
        if (timedOut) {
            // The text must not be touched on this path: the block may still be appending to it,
            // and no lock covers it. A fixed message is returned instead.
            logTimedOut.store(true);
            return "\nTimeout reading syslog\n\n";
        }
    }
    return *text + "\n";
}

std::string TolvaneErrorReport::description() {
    return "";
}

bool TolvaneErrorReport::executeWithTimeout(std::uint32_t milliseconds,
                                            std::function<void()> code) {
    orvo::Group group;
    group.async(orvo::Queue::global(), std::move(code));
    // wait() is true when the block finished in time, so the result is negated to mean "timed
    // out".
    return !group.wait(std::chrono::milliseconds(milliseconds));
}

// The caller waits for the block, so a stalled log costs it one guard time; later blocks are
// dropped without being run.
void TolvaneErrorReport::logSafely(std::function<void()> block) {
    if (logTimedOut.load()) {
        return;
    }
    if (executeWithTimeout(guardTimeout(kLogTimeoutMs), std::move(block))) {
        logTimedOut.store(true);
    }
}

std::string TolvaneErrorReport::systemVersionDescription() {
    auto record = versionRecord("/System/ServerVersion.plist");
    if (!record) {
        record = versionRecord("/System/version.plist");
    }
    return recordText(record, "productName") + " " + recordText(record, "productVersion") + " (" +
           recordText(record, "build") + ")";
}

std::string TolvaneErrorReport::systemIDWithDescription(bool withLabel) {
    struct stat status {};
    // The bundle's presence decides whether an identifier is given at all; without it the result
    // is empty, label or not.
    if (::stat(orvo::DeviceRoot::path(kCarrierSettingsBundle).c_str(), &status) != 0) {
        return "";
    }
    auto udid = orvo::DeviceProperties::uniqueDeviceIdentifier();
    std::string value = udid ? *udid : "UDID was null";
    return withLabel ? "UDID:                " + value + "\n" : value;
}

std::optional<std::string> TolvaneErrorReport::kernelVersionDescription() {
    orvo::SystemFacts facts = orvo::SystemFacts::uname();
    // An empty system name is taken as a failed query.
    if (facts.sysname.empty()) {
        return std::nullopt;
    }
    std::string text = facts.sysname + " " + facts.release + " " + facts.version;
    return text.substr(0, 1023);
}

void TolvaneErrorReport::setGuardTimeoutForTesting(std::optional<std::uint32_t> milliseconds) {
    testGuardTimeout.store(milliseconds ? static_cast<std::int64_t>(*milliseconds) : -1);
}

void TolvaneErrorReport::resetSystemLogTimedOutForTesting() {
    logTimedOut.store(false);
}

bool TolvaneErrorReport::systemLogTimedOut() {
    return logTimedOut.load();
}

}  // namespace stallwatch
