/*
 * Cleans C strings for the activity entries and builds trace messages from them, with the UUID
 * text made once at construction.
 */
#include "stallwatchd/reports/ActivityEntries.h"

#include <cctype>

#include "stallwatchd/StackshotRenderer.h"

namespace stallwatch {

std::optional<std::string> collapseWhitespace(const char* text) {
    if (!text) {
        return std::nullopt;
    }
    std::string out(text);
    for (char& c : out) {
        // The cast keeps negative char values out of isspace(), where they are undefined. "a\t\nb"
        // becomes "a", two spaces, "b".
        if (std::isspace(static_cast<unsigned char>(c))) {
            c = ' ';
        }
    }
    return out;
}

ActivityTraceMessage::ActivityTraceMessage(
    std::uint64_t timeStamp, const std::optional<std::array<std::uint8_t, 16>>& uuidBytes,
    const char* imagePath, std::uint32_t offset, const char* traceMessage)
    : timeStamp_(timeStamp),
      uuidBytes_(uuidBytes),
      imagePath_(collapseWhitespace(imagePath)),
      offset_(offset),
      traceMessage_(collapseWhitespace(traceMessage)) {
    // Without bytes the UUID text stays unset.
    if (uuidBytes) {
        imageUUIDString_ = uuidText(uuidBytes->data());
    }
}

}  // namespace stallwatch
