// The stackshot-report writer: a stand-in for the part of the device's crash-reporting support that
// writes a report of a stackshot on request. Loaded at run time by whoever needs a fresh report
// (Dunmere), it takes a stackshot of the calling process (orvo::Stackshot, stacks unwound where
// permitted), renders it with the hang monitor's stackshot renderer and writes it into the system
// crash-log folder as "stacks+<process>-<yyyy-MM-dd-HHmmss>-<n>.ips" (n from 0: the first name
// taken neither there nor in the user crash-log folder, where the log mover takes reports), under a
// hidden temporary name first so that no reader sees half a report. The report opens with the
// reason and the code it was asked for. Failures are not reported: the caller finds no new report.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/kernel/Stackshot.h"
#include "stallwatchd/StackshotRenderer.h"

namespace {

constexpr const char* kCrashLogFolder = "/Library/Logs/Pellowtracker";
constexpr const char* kUserCrashLogFolder = "/var/mobile/Library/Logs/Pellowtracker";
constexpr std::size_t kBufferSize = 4 * 1024 * 1024;
constexpr int kMaxIndex = 1000;

std::string reportText(const char* reason, std::uint32_t code) {
    char header[256];
    std::snprintf(header, sizeof header, "Reason: %s\nCode: 0x%08x\n", reason ? reason : "", code);
    std::string text = header;
    std::vector<std::uint8_t> buffer(kBufferSize);
    orvo::Result<orvo::Stackshot::Capture> capture =
        orvo::Stackshot::take(buffer.data(), buffer.size(), {::getpid()});
    if (!capture) {
        return text + "Stackshot failed: " + capture.error().description() + "\n";
    }
    if (!capture.value().note.empty()) {
        text += "Note: " + capture.value().note + "\n";
    }
    stallwatch::ImageDictionary images;
    stallwatch::stackshotDescription(text, buffer.data(), capture.value().size, 0, nullptr, images);
    return text;
}

std::string dateStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return stamp;
}

// Writes the text under a hidden name in `folder` and moves it to the first free report name.
void writeReport(const std::filesystem::path& folder, const std::string& text) {
    const std::string stem =
        std::string("stacks+") + program_invocation_short_name + "-" + dateStamp() + "-";
    std::string temporary = (folder / ("." + stem + "XXXXXX")).string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    bool written = ::fchmod(fd, 0644) == 0 &&
                   ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    written = ::close(fd) == 0 && written;
    const std::filesystem::path moved = orvo::DeviceRoot::path(kUserCrashLogFolder);
    for (int n = 0; written && n < kMaxIndex; ++n) {
        const std::string report = stem + std::to_string(n) + ".ips";
        const std::string name = (folder / report).string();
        if (orvo::Files::exists(moved / report)) {
            continue;
        }
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) ==
            0) {
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    ::unlink(temporary.c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void orvo_write_stackshot_report(
    const char* reason, std::uint32_t code) {
    const std::filesystem::path folder = orvo::DeviceRoot::path(kCrashLogFolder);
    if (!orvo::Files::createDirectory(folder).ok()) {
        return;
    }
    writeReport(folder, reportText(reason, code));
}
