// The entries of the activity information: breadcrumbs, trace messages and the crashed thread's
// activity. Plain values; every text passes through collapseWhitespace() when set, and a trace
// message's image UUID is kept as its canonical upper-case text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace stallwatch {

// Every whitespace or line-break character becomes one space (runs are kept); none for none.
std::optional<std::string> collapseWhitespace(const char* text);

class BreadcrumbMessage {
public:
    BreadcrumbMessage(std::uint64_t timeStamp, const char* name, std::uint64_t activityID)
        : timeStamp_(timeStamp),
          name_(collapseWhitespace(name).value_or("")),
          activityID_(activityID) {}
    std::uint64_t timeStamp() const { return timeStamp_; }
    const std::string& name() const { return name_; }
    std::uint64_t activityID() const { return activityID_; }

private:
    std::uint64_t timeStamp_;
    std::string name_;
    std::uint64_t activityID_;
};

class ActivityTraceMessage {
public:
    ActivityTraceMessage(std::uint64_t timeStamp,
                         const std::optional<std::array<std::uint8_t, 16>>& uuidBytes,
                         const char* imagePath, std::uint32_t offset, const char* traceMessage);
    std::uint64_t timeStamp() const { return timeStamp_; }
    const std::optional<std::string>& imageUUIDString() const { return imageUUIDString_; }
    const std::optional<std::array<std::uint8_t, 16>>& uuidBytes() const { return uuidBytes_; }
    const std::optional<std::string>& imagePath() const { return imagePath_; }
    std::uint32_t offset() const { return offset_; }
    void setOffset(std::uint32_t offset) { offset_ = offset; }
    const std::optional<std::string>& traceMessage() const { return traceMessage_; }

private:
    std::uint64_t timeStamp_;
    std::optional<std::array<std::uint8_t, 16>> uuidBytes_;
    std::optional<std::string> imageUUIDString_;
    std::optional<std::string> imagePath_;
    std::uint32_t offset_;
    std::optional<std::string> traceMessage_;
};

class CrashedThreadActivity {
public:
    CrashedThreadActivity(std::uint64_t startTime, const char* name, std::uint64_t activityID,
                          const char* reason)
        : startTime_(startTime),
          name_(collapseWhitespace(name)),
          activityID_(activityID),
          reason_(collapseWhitespace(reason)) {}
    std::uint64_t startTime() const { return startTime_; }
    const std::optional<std::string>& name() const { return name_; }
    std::uint64_t activityID() const { return activityID_; }
    const std::optional<std::string>& reason() const { return reason_; }

private:
    std::uint64_t startTime_;
    std::optional<std::string> name_;
    std::uint64_t activityID_;
    std::optional<std::string> reason_;
};

}  // namespace stallwatch
