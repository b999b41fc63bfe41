// The image walk over a shared-cache file (the dynamic linker's cache of images, little-endian).
//
// sharedCacheIterate() checks the cache's magic and walks its images with the walker of its
// architecture: 32-bit images ("i386", "armv5", "armv6", "armv7*") have 28-byte headers and
// segment commands of kind 1, 64-bit ones ("x86_64", "x86_64h", "arm64") 32-byte headers and
// kind 25; the image UUID is the command of kind 27. For every segment of every image it calls
// the callback. The file is outside input: the size must be given and above 28,671 bytes, every
// mapping, table, path, header and command is checked to lie inside the data before it is read
// (counts are capped at the room their table has), and a malformed cache yields -1 at the first
// bad step (segments already reported stay reported). 0 for a whole walk. Plain functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace stallwatch {

inline constexpr std::size_t kSharedCacheMinimumSize = 28'672;

struct SharedCacheImage {
    bool alias = false;  // its path lies before the first image's header
    std::size_t headerOffset = 0;
    std::string path;
    std::optional<std::array<std::uint8_t, 16>> uuid;
};

struct SharedCacheSegment {
    std::string name;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t address = 0;
};

using SharedCacheCallback =
    std::function<void(const SharedCacheImage& image, const SharedCacheSegment& segment)>;

int sharedCacheIterate(const std::uint8_t* mapping, std::size_t size,
                       const SharedCacheCallback& callback);

// The report line of one segment: "__TEXT" segments of images that are no alias, with the slide
// added and the image UUID, or the unslid address and the no-uuid mark.
void sharedCacheImageLine(std::string& out, std::uint64_t slide, const SharedCacheImage& image,
                          const SharedCacheSegment& segment);

}  // namespace stallwatch
