/*
 * Routes each message to one of two places and then, separately, to the attached file. send()
 * first bounds the priority, then under the sink's lock either records the message in memory,
 * while a capture is on, or passes it to syslog(3). appendToFile() runs afterwards in both cases
 * and formats its own timestamped line. The sink is shared by every connection in the process, so
 * a capture affects them all.
 */
#include "platform/syslog/SystemLog.h"

#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <ctime>
#include <optional>

#include "platform/core/Date.h"
#include "platform/core/StringFormat.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

constexpr int kLowestPriority = LOG_DEBUG;

struct Sink {
    Mutex mutex;
    // Set while a test captures.
    std::optional<std::vector<SystemLog::Record>> captured ORVO_GUARDED_BY(mutex);
};

Sink& sink() {
    static Sink* instance = new Sink();  // outlives every static destructor
    return *instance;
}

// Out-of-range values on either side become debug: both -1 and 42 give 7.
int boundedPriority(int priority) {
    return priority >= LOG_EMERG && priority <= kLowestPriority ? priority : kLowestPriority;
}

std::string_view priorityName(int priority) {
    static constexpr std::array<std::string_view, 8> kNames{
        "Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug"};
    return kNames[static_cast<std::size_t>(boundedPriority(priority))];
}

// Rounding down keeps the milliseconds from 0 to 999 even before 1970: -0.25 becomes second -1 and
// 750 ms.
std::string utcTimestamp(Date date) {
    const double seconds = std::floor(date.secondsSince1970());
    const auto millis = static_cast<int>((date.secondsSince1970() - seconds) * 1000);
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm fields{};
    gmtime_r(&whole, &fields);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &fields);
    return formatString("%s.%03dZ", text.data(), millis);
}

}  // namespace

SystemLog::SystemLog(std::string facility) : facility_(std::move(facility)) {}

void SystemLog::attachFile(int fileDescriptor) {
    fileDescriptor_ = fileDescriptor;
}

void SystemLog::detachFile() {
    fileDescriptor_ = -1;
}

void SystemLog::send(int priority, std::string_view message) const {
    priority = boundedPriority(priority);
    {
        Sink& s = sink();
        MutexLock lock(s.mutex);
        if (s.captured) {
            s.captured->push_back(Record{facility_, priority, std::string(message)});
        } else {
            const std::string text(message);
            // openlog may keep the pointer to the facility rather than a copy, so closelog must
            // run before the lock is released and another connection sets its own.
            openlog(facility_.c_str(), LOG_NDELAY | LOG_PID, LOG_USER);
            // The fixed "%s" keeps percent signs in the message from being read as a format.
            syslog(priority, "%s", text.c_str());
            closelog();
        }
    }
    // Outside the lock, so a slow file does not hold up other connections.
    appendToFile(priority, message);
}

void SystemLog::appendToFile(int priority, std::string_view message) const {
    if (fileDescriptor_ < 0) {
        return;
    }
    const std::string record =
        formatString("%@ %@[%d] <%@>: %@\n", utcTimestamp(Date::now()), facility_,
                     static_cast<int>(getpid()), priorityName(priority), message);
    // One write per record, so that records from several connections never interleave.
    [[maybe_unused]] const ssize_t written = write(fileDescriptor_, record.data(), record.size());
}

void SystemLog::startCapturingForTesting() {
    Sink& s = sink();
    MutexLock lock(s.mutex);
    s.captured.emplace();
}

std::vector<SystemLog::Record> SystemLog::stopCapturingForTesting() {
    Sink& s = sink();
    MutexLock lock(s.mutex);
    // With no capture under way this gives an empty list, so stopping twice is harmless.
    std::vector<Record> records = s.captured.value_or(std::vector<Record>{});
    s.captured.reset();
    return records;
}

}  // namespace orvo
