// OSActivityInfo: what the activity-tracing service knows about one crashed process: its
// breadcrumbs, the activity that the crashed thread ran with that activity's trace messages (or
// else the process's whole trace buffer), and the images those messages point into.
//
// make() asks the service and waits for its answer at most 1 second. The service's handler
// fills a collector that it shares with the waiting side; when the wait ends the object takes
// what has arrived and closes the collector, so entries delivered later are dropped and never
// race with a report that renders the object. A refused request gives no object.
//
// Elapsed times count from one process-wide "now" taken at the first conversion (absolute-time
// ticks, converted with the kernel's timebase). Threads: made on the report's thread, which then
// renders it; external images accumulate as unknown UUIDs are met.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stallwatchd/reports/ActivityEntries.h"
#include "stallwatchd/reports/BinaryImage.h"

namespace stallwatch {

class OSActivityInfo {
public:
    static constexpr std::uint64_t kFirstExternalAddress = 0xFFFF000000000000;
    static constexpr std::uint64_t kExternalImageSize = 0x100000000;
    static constexpr std::uint32_t kWaitMs = 1000;

    // initWithPid:thread:target:
    static std::unique_ptr<OSActivityInfo> make(pid_t pid, std::uint32_t thread,
                                                std::uint32_t task);
    OSActivityInfo() = default;

    bool hasBreadcrumbs() const { return !breadcrumbMessages_.empty(); }
    bool hasCrashedThreadActivity() const { return crashedThreadActivity_.has_value(); }
    bool hasGlobalTraceBuffer() const {
        return !crashedThreadActivity_ && !activityTraceMessages_.empty();
    }
    const std::vector<BinaryImage>& externalBinaryImages() const { return externalBinaryImages_; }

    std::string breadcrumbDescription();
    std::string crashedThreadActivityDescriptionWithBinaryImages(
        const std::vector<BinaryImage>& images);
    std::string globalTraceBufferDescriptionWithBinaryImages(
        const std::vector<BinaryImage>& images);

    void addBreadcrumbWithTimeStamp(std::uint64_t timeStamp, const char* name,
                                    std::uint64_t activityID);
    void addActivityTraceMessageWithTimeStamp(
        std::uint64_t timeStamp, const std::optional<std::array<std::uint8_t, 16>>& uuidBytes,
        const char* imagePath, std::uint32_t offset, const char* message);
    void setCrashedThreadActivity(CrashedThreadActivity activity) {
        crashedThreadActivity_ = std::move(activity);
    }

    static std::uint64_t machAbsoluteToSecsElapsed(std::uint64_t stamp);
    static double machAbsoluteToFractionalSecsElapsed(std::uint64_t stamp);
    // The process-wide "now" is taken again at the next conversion, or fixed at `ticks`.
    static void setNowForTesting(std::optional<std::uint64_t> ticks);

private:
    void initBinaryInfo(const std::vector<BinaryImage>& images);
    std::uint64_t createExternalBinaryWithUUID(const std::string& uuidText,
                                               const std::array<std::uint8_t, 16>& uuid,
                                               const std::optional<std::string>& imagePath);
    std::string individualTraceMessageDescription(const ActivityTraceMessage& message);
    std::string traceMessagesDescription();

    std::vector<BreadcrumbMessage> breadcrumbMessages_;
    std::vector<ActivityTraceMessage> activityTraceMessages_;
    std::optional<CrashedThreadActivity> crashedThreadActivity_;
    std::optional<std::string> crashedActivityBreadcrumbName_;
    std::optional<std::map<std::string, std::uint64_t>> binaryInfo_;
    std::vector<BinaryImage> externalBinaryImages_;
    std::uint64_t externalBinaryStartAddress_ = kFirstExternalAddress;
};

// The image name of a trace message: the last path component with "(" and ")" made "[" and "]".
std::string activityImageName(const std::optional<std::string>& path);

}  // namespace stallwatch
