/*
 * Turns the shared cache files in one folder into report text and keeps a process-wide copy of it.
 * Names are filtered and sorted, then each file is mapped, matched to a slide through its UUID and
 * walked image by image, with lines appended straight to the output. Trouble with one file becomes
 * an error line in its section, and the next file is still tried. The stored copy is touched only
 * under the mutex.
 */
#include "stallwatchd/reports/GlobalBinaryImages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/dispatch/MutexLock.h"
#include "stallwatchd/reports/SharedCacheWalk.h"

namespace stallwatch {

namespace {

constexpr std::string_view kCachePrefix = "vesk_shared_cache_";
constexpr std::size_t kUuidOffset = 88;

orvo::Mutex globalMutex;
std::optional<std::string> globalText ORVO_GUARDED_BY(globalMutex);

std::vector<std::string> cacheNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload a missing folder gives an empty range instead of an exception,
    // and so an empty description.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename();
        // A dot anywhere rules the entry out: "vesk_shared_cache_x.map" is skipped.
        if (name.starts_with(kCachePrefix) && name.find('.') == std::string::npos) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified; sorting makes the text repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

void appendCache(std::string& out, const std::string& path, const ImageDictionary& images) {
    char line[1024];
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(line, sizeof line, "Error: failed to open shared cache file at %s\n",
                      path.c_str());
        out += line;
        return;
    }
    struct stat status {};
    // Checked before mapping because mmap() rejects a length of zero.
    if (::fstat(fd, &status) != 0 || status.st_size == 0) {
        std::snprintf(line, sizeof line, "Error: empty file for vesk shared cache at %s\n",
                      path.c_str());
        out += line;
        ::close(fd);
        return;
    }
    auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        std::snprintf(line, sizeof line, "Error: mmap() for shared cache at %s failed, errno=%d\n",
                      path.c_str(), errno);
        out += line;
        ::close(fd);
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(mapped);
    std::uint64_t slide = 0;
    // The UUID takes bytes 88 to 103, so a file under 104 bytes keeps slide 0 and is not read past
    // its end.
    if (size >= kUuidOffset + 16) {
        if (auto found = images.find(uuidText(bytes + kUuidOffset)); found != images.end()) {
            slide = found->second;
        }
    }
    (void)sharedCacheIterate(bytes, size,
                             [&](const SharedCacheImage& image, const SharedCacheSegment& segment) {
                                 // Lines are added during the walk, so those already produced stay
                                 // even if the walk stops early; its result is ignored.
                                 sharedCacheImageLine(out, slide, image, segment);
                             });
    ::munmap(mapped, size);
    ::close(fd);
}

}  // namespace

std::string sharedCacheImagesDescription(const ImageDictionary& imageDictionary) {
    std::string out;
    out.reserve(500);
    std::string folder = orvo::DeviceRoot::path(kSharedCacheFolder);
    for (const std::string& name : cacheNames(folder)) {
        out += "\nGlobal binary images " + name.substr(kCachePrefix.size()) + ":\n";
        appendCache(out, folder + name, imageDictionary);
    }
    return out;
}

std::string globalBinaryImagesDescription(const ImageDictionary& imageDictionary) {
    // Held during the whole first build, so simultaneous first callers wait for one walk rather
    // than each starting their own. The return value is copied before the lock is released.
    orvo::MutexLock guard(globalMutex);
    if (!globalText) {
        globalText = sharedCacheImagesDescription(imageDictionary);
    }
    return *globalText;
}

void forgetGlobalBinaryImagesForTesting() {
    orvo::MutexLock guard(globalMutex);
    globalText.reset();
}

}  // namespace stallwatch
