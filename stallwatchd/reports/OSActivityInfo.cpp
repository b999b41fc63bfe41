/*
 * Collects a process's breadcrumbs and trace messages from the activity tracing service and
 * renders them as report text. make() sends the request and waits, up to a deadline, for a handler
 * that fills a shared Collector. The description methods then sort copies of the entries and turn
 * time stamps into ages against one stored "now". Order matters: trace messages need the UUID
 * table that initBinaryInfo() builds, and the crashed activity's breadcrumb line appears only if
 * breadcrumbDescription() ran before.
 */
#include "stallwatchd/reports/OSActivityInfo.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>

#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/kernel/ActivityTracing.h"
#include "platform/kernel/ThreadStates.h"
#include "stallwatchd/StackshotRenderer.h"
#include "stallwatchd/reports/ReportLog.h"
#include "stallwatchd/reports/TolvaneErrorReport.h"

namespace stallwatch {

namespace {

using Service = orvo::ActivityTracing;

orvo::Mutex nowMutex;
std::optional<std::uint64_t> processNow ORVO_GUARDED_BY(nowMutex);

// The first call reads the clock and later calls return the same value, so ages printed in
// different sections are measured from one instant.
std::uint64_t now() {
    orvo::MutexLock guard(nowMutex);
    if (!processNow) {
        processNow = orvo::AbsoluteTime::now();
    }
    return *processNow;
}

// What the service's handler delivers, shared between it and the waiting side.
struct Collector {
    orvo::Mutex mutex;
    std::condition_variable signalled;
    // Set by the handler whether the service answered with data or an error, so the waiting side
    // wakes in both cases.
    bool done ORVO_GUARDED_BY(mutex) = false;
    bool closed ORVO_GUARDED_BY(mutex) = false;  // the waiting side has taken its entries
    OSActivityInfo info ORVO_GUARDED_BY(mutex);
};

void addMessages(OSActivityInfo& info, const std::vector<Service::TraceMessage>& messages) {
    for (const auto& m : messages) {
        info.addActivityTraceMessageWithTimeStamp(m.timeStamp, m.imageUuid, m.imagePath.c_str(),
                                                  m.offset, m.text.c_str());
    }
}

// Chooses which trace messages are kept. A thread without an identifier adds none; a thread
// outside any activity adds the process's whole trace buffer; a thread in an activity adds only
// that activity's messages, and only if the activity is among those listed for the process.
void traceMessageStep(OSActivityInfo& info, const Service::Process& process, std::uint32_t thread,
                      std::uint32_t task) {
    auto identifier = orvo::ThreadStates::identifier(task, thread);
    if (!identifier) {
        return;
    }
    auto activity = Service::activityForThread(process, task, *identifier);
    if (!activity) {
        addMessages(info, process.traceBuffer);
        return;
    }
    for (const auto& entry : process.activities) {
        if (entry.activityID == *activity) {
            // Gives a null pointer for an empty text. The parameter has to stay a reference: with
            // a copy, the returned pointer would dangle as soon as the lambda ended.
            auto absentWhenEmpty = [](const std::string& text) {
                return text.empty() ? nullptr : text.c_str();
            };
            info.setCrashedThreadActivity(
                CrashedThreadActivity(entry.startTime, absentWhenEmpty(entry.name),
                                      entry.activityID, absentWhenEmpty(entry.reason)));
            addMessages(info, Service::messagesForActivity(process, *activity, *identifier));
            break;
        }
    }
}

// Stable, so entries with equal stamps keep the order they were added in: stamps 5, 9, 5 come out
// as 9, then the first 5, then the second.
template <typename Entry>
void sortLaterFirst(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.timeStamp() > b.timeStamp(); });
}

void logMessage(std::string message) {
    TolvaneErrorReport::logSafely(
        [message] { ReportLog::write(ReportLog::kError, "%s", message.c_str()); });
}

}  // namespace

// Returns null only when the service refuses the request. A timeout or an error answer gives an
// object without entries, so callers can't take non-null to mean that there is data.
std::unique_ptr<OSActivityInfo> OSActivityInfo::make(pid_t pid, std::uint32_t thread,
                                                     std::uint32_t task) {
    // Shared ownership lets a handler that runs after the timeout still find a live mutex and
    // flags, though this function has returned.
    auto collector = std::make_shared<Collector>();
    bool accepted = Service::requestDiagnostics(
        pid, Service::kDiagnosticsOption,
        [collector, thread, task](int error, const std::vector<Service::Process>& processes) {
            // The lock is held for the whole fill, so the waiting side gets either all the entries
            // or none, not a half-filled set.
            orvo::MutexLock guard(collector->mutex);
            if (!collector->closed && error == 0) {
                for (const auto& process : processes) {
                    for (const auto& b : process.breadcrumbs) {
                        collector->info.addBreadcrumbWithTimeStamp(b.timeStamp, b.name.c_str(),
                                                                   b.activityID);
                    }
                    traceMessageStep(collector->info, process, thread, task);
                }
            }
            collector->done = true;
            collector->signalled.notify_all();
        });
    if (!accepted) {
        logMessage("os_activity diagnostic request failed");
        return nullptr;
    }
    orvo::MutexLock lock(collector->mutex);
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(guardTimeout(kWaitMs));
    // The loop absorbs spurious wakeups, and because the deadline is a fixed point in time they
    // don't lengthen the wait.
    while (!collector->done &&
           collector->signalled.wait_until(lock.native(), deadline) != std::cv_status::timeout) {
    }
    // Read again after the loop instead of trusting the wait's result: the handler may finish just
    // as the deadline passes, and its answer then still counts.
    bool answered = collector->done;
    // Tells a late handler to leave `info` alone, since its contents are moved out on the next
    // line.
    collector->closed = true;
    auto info = std::make_unique<OSActivityInfo>(std::move(collector->info));
    lock.unlock();
    if (!answered) {
        logMessage("os_activity diagnostic request timed out");
    }
    return info;
}

void OSActivityInfo::addBreadcrumbWithTimeStamp(std::uint64_t timeStamp, const char* name,
                                                std::uint64_t activityID) {
    breadcrumbMessages_.emplace_back(timeStamp, name, activityID);
}

void OSActivityInfo::addActivityTraceMessageWithTimeStamp(
    std::uint64_t timeStamp, const std::optional<std::array<std::uint8_t, 16>>& uuidBytes,
    const char* imagePath, std::uint32_t offset, const char* message) {
    activityTraceMessages_.emplace_back(timeStamp, uuidBytes, imagePath, offset, message);
}

// Whole seconds, rounded down. With a timebase of 125/3, an age of 36,000,000 ticks is
// 4,500,000,000 / 3,000,000,000, which gives 1.
std::uint64_t OSActivityInfo::machAbsoluteToSecsElapsed(std::uint64_t stamp) {
    static const orvo::Timebase timebase = orvo::AbsoluteTime::timebase();
    return (now() - stamp) * timebase.numer / (timebase.denom * 1'000'000'000ull);
}

// Divides to whole microseconds in integers first and only then converts, so the same 36,000,000
// ticks give 1,500,000 microseconds and 1.5 seconds.
double OSActivityInfo::machAbsoluteToFractionalSecsElapsed(std::uint64_t stamp) {
    static const orvo::Timebase timebase = orvo::AbsoluteTime::timebase();
    std::uint64_t micros = (now() - stamp) * timebase.numer / (timebase.denom * 1000ull);
    return static_cast<double>(micros) / 1'000'000.0;
}

// Passing no value clears the stored time, and the next now() reads the clock afresh.
void OSActivityInfo::setNowForTesting(std::optional<std::uint64_t> ticks) {
    orvo::MutexLock guard(nowMutex);
    processNow = ticks;
}

// Keeps what follows the last slash and turns parentheses into brackets:
// "/usr/lib/libfoo(1).dylib" becomes "libfoo[1].dylib". No path, or one ending in a slash, gives
// an empty name.
std::string activityImageName(const std::optional<std::string>& path) {
    if (!path) {
        return "";
    }
    std::size_t slash = path->rfind('/');
    std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
    std::replace(name.begin(), name.end(), '(', '[');
    std::replace(name.begin(), name.end(), ')', ']');
    return name;
}

// Only the first call fills the table; a different image list passed later is ignored. Images
// lacking a UUID or a start address are left out, and of two with the same UUID the later one
// wins.
void OSActivityInfo::initBinaryInfo(const std::vector<BinaryImage>& images) {
    if (binaryInfo_) {
        return;
    }
    binaryInfo_.emplace();
    for (const BinaryImage& image : images) {
        if (image.uuid && image.startAddress) {
            (*binaryInfo_)[uuidText(image.uuid->data())] = *image.startAddress;
        }
    }
}

// Gives an image that is not in the table a made-up address range, each starting
// kExternalImageSize after the one before. Entering it in the table makes further messages from
// that image reuse the range. The table must already exist.
std::uint64_t OSActivityInfo::createExternalBinaryWithUUID(
    const std::string& uuidText, const std::array<std::uint8_t, 16>& uuid,
    const std::optional<std::string>& imagePath) {
    std::uint64_t start = externalBinaryStartAddress_;
    externalBinaryStartAddress_ += kExternalImageSize;
    BinaryImage image;
    image.identifier = activityImageName(imagePath);
    image.path = imagePath.value_or("");
    image.architecture = "arm";
    image.uuid = uuid;
    image.startAddress = start;
    image.size = kExternalImageSize;
    externalBinaryImages_.push_back(std::move(image));
    (*binaryInfo_)[uuidText] = start;
    return start;
}

std::string OSActivityInfo::individualTraceMessageDescription(const ActivityTraceMessage& message) {
    // Stays 0 for a message without an image UUID. Otherwise it is the image's start plus the
    // offset: start 0x5000 and offset 0x20 print as 0x5020.
    std::uint64_t address = 0;
    if (message.imageUUIDString() && message.uuidBytes()) {
        auto found = binaryInfo_->find(*message.imageUUIDString());
        std::uint64_t start =
            found != binaryInfo_->end()
                ? found->second
                : createExternalBinaryWithUUID(*message.imageUUIDString(), *message.uuidBytes(),
                                               message.imagePath());
        address = start + message.offset();
    }
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%f",
                  machAbsoluteToFractionalSecsElapsed(message.timeStamp()));
    char line[512];
    std::snprintf(line, sizeof line, "%-12s %-26s\t0x%016llx %.255s\n", elapsed,
                  activityImageName(message.imagePath()).c_str(),
                  static_cast<unsigned long long>(address),
                  message.traceMessage().value_or("").c_str());
    return line;
}

// Sorts a copy, leaving the stored order alone. It can't be const, because describing a message
// may register an external image.
std::string OSActivityInfo::traceMessagesDescription() {
    std::vector<ActivityTraceMessage> sorted = activityTraceMessages_;
    sortLaterFirst(sorted);
    std::string out;
    for (const auto& message : sorted) {
        out += individualTraceMessageDescription(message);
    }
    return out;
}

std::string OSActivityInfo::breadcrumbDescription() {
    std::vector<BreadcrumbMessage> sorted = breadcrumbMessages_;
    sortLaterFirst(sorted);
    std::string out;
    for (const auto& breadcrumb : sorted) {
        char seconds[32];
        std::snprintf(
            seconds, sizeof seconds, "%llu",
            static_cast<unsigned long long>(machAbsoluteToSecsElapsed(breadcrumb.timeStamp())));
        char line[64];
        std::snprintf(line, sizeof line, "%-6s ", seconds);
        out += line + breadcrumb.name();
        if (crashedThreadActivity_ &&
            crashedThreadActivity_->activityID() == breadcrumb.activityID()) {
            std::snprintf(line, sizeof line, " (Activity ID: 0x%016llx)\n",
                          static_cast<unsigned long long>(breadcrumb.activityID()));
            out += line;
            // Kept for the crashed activity's description. The walk goes from latest to earliest,
            // so when several breadcrumbs carry the activity's id, the earliest one's name
            // remains.
            crashedActivityBreadcrumbName_ = breadcrumb.name();
        } else {
            out += "\n";
        }
    }
    return out;
}

std::string OSActivityInfo::crashedThreadActivityDescriptionWithBinaryImages(
    const std::vector<BinaryImage>& images) {
    // Comes before the early return, so this call settles the image table even when there is no
    // crashed activity to describe.
    initBinaryInfo(images);
    if (!crashedThreadActivity_) {
        return "";
    }
    const CrashedThreadActivity& activity = *crashedThreadActivity_;
    char line[128];
    std::snprintf(line, sizeof line, "Activity ID:             0x%016llx\n",
                  static_cast<unsigned long long>(activity.activityID()));
    std::string out = line;
    if (activity.name()) {
        out += "Activity Name:           " + *activity.name() + "\n";
    }
    if (crashedActivityBreadcrumbName_) {
        out += "Activity Breadcrumb:     " + *crashedActivityBreadcrumbName_ + "\n";
    }
    std::snprintf(line, sizeof line, "Activity Running Time:   %f sec\n",
                  machAbsoluteToFractionalSecsElapsed(activity.startTime()));
    out += line;
    if (activity.reason()) {
        out += "Activity Failure Reason: " + *activity.reason() + "\n";
    }
    out += "\n";
    if (!activityTraceMessages_.empty()) {
        out +=
            "Trace Messages (reverse chronological seconds):\n" + traceMessagesDescription() + "\n";
    }
    return out;
}

// Prints the same message list as the crashed activity's description, whether it holds one
// activity's messages or the whole buffer. Calling both for a thread with an activity therefore
// prints the messages twice.
std::string OSActivityInfo::globalTraceBufferDescriptionWithBinaryImages(
    const std::vector<BinaryImage>& images) {
    initBinaryInfo(images);
    if (activityTraceMessages_.empty()) {
        return "";
    }
    return "Global Trace Buffer (reverse chronological seconds):\n" + traceMessagesDescription() +
           "\n";
}

}  // namespace stallwatch
