/*
 * Picks a 32-bit or 64-bit layout from the magic, validates the mapping table, then takes the
 * images in table order. Each image's address is turned into a file position through the mappings,
 * and its load commands are read from there. Offsets are 64-bit and counted from the start of the
 * cache, and the readers do no checks of their own, so each read depends on a range check made
 * before it.
 */
#include "stallwatchd/reports/SharedCacheWalk.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace stallwatch {

namespace {

constexpr std::uint32_t kSegment32 = 1;
constexpr std::uint32_t kSegment64 = 25;
constexpr std::uint32_t kUuidCommand = 27;
constexpr std::size_t kMappingSize = 32;
constexpr std::size_t kImageSize = 32;

// What differs between the two image layouts. segmentMinimum is the furthest byte read from a
// segment command: the fields start at 24 and take 16 bytes in the narrow form (40) and 32 in the
// wide one (56).
struct Width {
    std::size_t headerSize;
    std::uint32_t segmentKind;
    std::size_t segmentMinimum;
    bool wide;
};
constexpr Width k32{28, kSegment32, 40, false};
constexpr Width k64{32, kSegment64, 56, true};

// A view of the caller's bytes, which must outlive it. The numbers are copied out with memcpy
// because an offset taken from the file need not be aligned.
class Cache {
public:
    Cache(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // Compares by subtraction because the sum could wrap: offset 0xFFFFFFFFFFFFFFF0 with length
    // 0x20 would add up to 0x10 and seem to fit.
    bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t end) const {
        return offset <= end && length <= end - offset;
    }
    std::uint8_t byte(std::uint64_t at) const { return bytes_[at]; }
    std::uint32_t u32(std::uint64_t at) const {
        std::uint32_t v;
        std::memcpy(&v, bytes_ + at, 4);
        return v;
    }
    std::uint64_t u64(std::uint64_t at) const {
        std::uint64_t v;
        std::memcpy(&v, bytes_ + at, 8);
        return v;
    }
    // Stops at the first null or at end, so a segment name that fills all its 16 bytes needs no
    // terminator. The caller must ensure that at is not beyond end.
    std::string text(std::uint64_t at, std::uint64_t end) const {
        const char* start = reinterpret_cast<const char*>(bytes_ + at);
        return std::string(start, strnlen(start, end - at));
    }
    std::uint64_t size() const { return size_; }

private:
    const std::uint8_t* bytes_;
    std::uint64_t size_;
};

// The file position of an address, through the mapping that holds it.
std::optional<std::uint64_t> sharedCacheMapAddress(const Cache& cache, std::uint64_t table,
                                                   std::uint64_t count, std::uint64_t address,
                                                   std::uint64_t end) {
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t entry = table + i * kMappingSize;
        std::uint64_t start = cache.u64(entry);
        std::uint64_t length = cache.u64(entry + 8);
        if (address >= start && address - start < length) {
            // With a mapping of 0x1000 at file offset 0x4000, address 0x1100 gives 0x4100. The sum
            // cannot wrap because the caller has already checked that each mapping's file range
            // lies inside the data.
            std::uint64_t position = cache.u64(entry + 16) + (address - start);
            return position < end ? std::optional(position) : std::nullopt;
        }
    }
    return std::nullopt;
}

bool forEachSegment(const Cache& cache, const Width& width, SharedCacheImage& image,
                    std::uint64_t end, const SharedCacheCallback& callback) {
    std::uint64_t header = image.headerOffset;
    if (!cache.fits(header, width.headerSize, end)) {
        return false;
    }
    std::uint64_t count = cache.u32(header + 16);
    // The header was found to lie inside the data and the added size has 32 bits, so this 64-bit
    // sum cannot wrap.
    std::uint64_t commandsEnd = header + width.headerSize + cache.u32(header + 20);
    if (commandsEnd > end) {
        return false;
    }
    // Segments are only noted in the first pass and reported in a second, so the callback sees the
    // image's UUID even when that command follows the segments. It also means that an image with a
    // malformed command reports none of its segments.
    std::vector<std::uint64_t> segments;
    std::uint64_t at = header + width.headerSize;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!cache.fits(at, 8, commandsEnd)) {
            return false;
        }
        std::uint32_t kind = cache.u32(at);
        std::uint32_t length = cache.u32(at + 4);
        // A length below 8 would not cover the command's own kind and length; a zero would read
        // the same command again for the whole count.
        if (length < 8 || !cache.fits(at, length, commandsEnd)) {
            return false;
        }
        // The 16 UUID bytes follow the 8-byte command start, hence 24. A shorter command is
        // skipped and the image stays without a UUID.
        if (kind == kUuidCommand && length >= 24) {
            std::array<std::uint8_t, 16> uuid;
            for (std::size_t b = 0; b < 16; ++b) {
                uuid[b] = cache.byte(at + 8 + b);
            }
            image.uuid = uuid;
        } else if (kind == width.segmentKind) {
            if (length < width.segmentMinimum) {
                return false;
            }
            segments.push_back(at);
        }
        at += length;
    }
    for (std::uint64_t segment : segments) {
        SharedCacheSegment s;
        s.name = cache.text(segment + 8, segment + 24);
        std::uint64_t fields = segment + 24;
        if (width.wide) {
            s.address = cache.u64(fields);
            s.fileOffset = cache.u64(fields + 16);
            s.fileSize = cache.u64(fields + 24);
        } else {
            s.address = cache.u32(fields);
            s.fileOffset = cache.u32(fields + 8);
            s.fileSize = cache.u32(fields + 12);
        }
        // A segment with file offset 0 starts with the image's header, so it gets the header's
        // position in the cache.
        if (s.fileOffset == 0) {
            s.fileOffset = header;
        }
        // Only this segment is trimmed to the end of the data; the ranges of others are passed on
        // as read, so a callback must check them before using them to read.
        if (s.name == "__LINKEDIT" && s.fileOffset < end && s.fileSize > end - s.fileOffset) {
            s.fileSize = end - s.fileOffset;
        }
        callback(image, s);
    }
    return true;
}

int sharedCacheIterateWith(const Cache& cache, const Width& width,
                           const SharedCacheCallback& callback) {
    std::uint64_t size = cache.size();
    std::uint64_t mappings = cache.u32(16);
    std::uint64_t mappingCount = cache.u32(20);
    std::uint64_t images = cache.u32(24);
    std::uint64_t imageCount = cache.u32(28);
    // Dividing the room gives the largest count allowed: 64 bytes left hold 2 entries of 32. The
    // first test keeps the subtraction from wrapping.
    if (mappings > size || mappingCount > (size - mappings) / kMappingSize) {
        return -1;
    }
    for (std::uint64_t i = 0; i < mappingCount; ++i) {
        std::uint64_t entry = mappings + i * kMappingSize;
        // sharedCacheMapAddress relies on this check, so it must come before the first image is
        // looked up.
        if (!cache.fits(cache.u64(entry + 16), cache.u64(entry + 8), size)) {
            return -1;
        }
    }
    std::uint64_t end = size;  // the file size given is the end of the data
    if (images > end || imageCount > (end - images) / kImageSize) {
        return -1;
    }
    std::optional<std::uint64_t> firstHeader;
    for (std::uint64_t i = 0; i < imageCount; ++i) {
        std::uint64_t entry = images + i * kImageSize;
        std::uint64_t path = cache.u32(entry + 24);
        if (path >= end) {
            return -1;
        }
        auto header = sharedCacheMapAddress(cache, mappings, mappingCount, cache.u64(entry), end);
        if (!header) {
            return -1;
        }
        // The first image's header position is the fixed boundary for the alias test of every
        // image, itself included.
        if (!firstHeader) {
            firstHeader = header;
        }
        SharedCacheImage image;
        image.alias = path < *firstHeader;
        image.headerOffset = *header;
        image.path = cache.text(path, end);
        if (!forEachSegment(cache, width, image, end, callback)) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

int sharedCacheIterate(const std::uint8_t* mapping, std::size_t size,
                       const SharedCacheCallback& callback) {
    // The minimum size also covers the fixed header fields, up to byte 31, that the walk reads
    // without a check.
    if (!mapping || size < kSharedCacheMinimumSize) {
        return -1;
    }
    // The magic may fill all 16 bytes without a null, so the length is bounded.
    std::string_view magic(reinterpret_cast<const char*>(mapping),
                           strnlen(reinterpret_cast<const char*>(mapping), 16));
    Cache cache(mapping, size);
    // The architecture is padded on the left, so a longer armv7 name has one space fewer; the
    // prefix test accepts those.
    if (magic == "vesk_v1    i386" || magic == "vesk_v1   armv5" || magic == "vesk_v1   armv6" ||
        magic == "vesk_v1   armv7" || magic.starts_with("vesk_v1  armv7")) {
        return sharedCacheIterateWith(cache, k32, callback);
    }
    if (magic == "vesk_v1  x86_64" || magic == "vesk_v1 x86_64h" || magic == "vesk_v1   arm64") {
        return sharedCacheIterateWith(cache, k64, callback);
    }
    return -1;
}

void sharedCacheImageLine(std::string& out, std::uint64_t slide, const SharedCacheImage& image,
                          const SharedCacheSegment& segment) {
    // One line per image is wanted, so other segments and aliases add nothing. With a UUID,
    // address 0x180000000 and slide 0x4000 print as 0x180004000.
    if (segment.name != "__TEXT" || image.alias) {
        return;
    }
    char line[128];
    if (image.uuid) {
        const auto& u = *image.uuid;
        std::snprintf(line, sizeof line,
                      "0x%08llx\t<%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x>"
                      "\n",
                      static_cast<unsigned long long>(segment.address + slide), u[0], u[1], u[2],
                      u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14],
                      u[15]);
    } else {
        std::snprintf(line, sizeof line, "0x%08llx\t<           no uuid              >\n",
                      static_cast<unsigned long long>(segment.address));
    }
    out += line;
}

}  // namespace stallwatch
