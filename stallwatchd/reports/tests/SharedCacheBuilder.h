// Builds small shared-cache files for the tests: one mapping over the whole file, an image table
// and 64-bit (or 32-bit) image headers with their segment and UUID commands.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// The cache is one zero-filled byte vector that is written in place: the header at 0, the mapping
// at 0x100, the image table from 0x200, and paths and image headers wherever the caller puts them.
// The constructor lays down the mapping, image() appends to the table, and the chained put32 and
// put64 let a test overwrite a single field afterwards. Offsets are not checked, so the caller
// must choose ones that fit the size and do not overlap by accident.
class SharedCacheBuilder {
public:
    static constexpr std::uint64_t kBase = 0x180000000;

    struct Segment {
        std::string name;
        std::uint64_t address;
        std::uint64_t fileSize = 0x100;
    };
    struct Image {
        std::uint32_t headerOffset;
        std::uint32_t pathOffset;
        std::string path;
        std::optional<std::array<std::uint8_t, 16>> uuid;
        std::vector<Segment> segments;
    };

    explicit SharedCacheBuilder(const char* magic, bool wide = true, std::size_t size = 0x8000)
        : bytes_(size), wide_(wide) {
        std::memcpy(bytes_.data(), magic, std::strlen(magic));
        put32(16, 0x100);
        put32(20, 1);
        // The mapping starts at kBase with file offset 0, so a file offset is the address minus
        // kBase: kBase + 0x1000 lies at 0x1000.
        put64(0x100, kBase);
        put64(0x108, size);
        put64(0x110, 0);
        put32(24, 0x200);
    }

    SharedCacheBuilder& cacheUuid(std::uint8_t first) {
        for (int i = 0; i < 16; ++i) {
            bytes_[88 + i] = static_cast<std::uint8_t>(first + i);
        }
        return *this;
    }
    SharedCacheBuilder& image(const Image& image, std::uint64_t address) {
        // Entries are 32 bytes long, so the first image goes to 0x200 and the second to 0x220; the
        // count in the header is raised along with them.
        std::size_t entry = 0x200 + 32 * images_++;
        put32(28, static_cast<std::uint32_t>(images_));
        put64(entry, address);
        put32(entry + 24, image.pathOffset);
        std::memcpy(bytes_.data() + image.pathOffset, image.path.c_str(), image.path.size() + 1);
        std::size_t header = image.headerOffset;
        std::size_t at = header + (wide_ ? 32 : 28);
        std::uint32_t count = 0;
        for (const Segment& s : image.segments) {
            put32(at, wide_ ? 25 : 1);
            put32(at + 4, wide_ ? 72 : 56);
            // The name is copied without a terminator into the 16 bytes before the address field,
            // so it may have at most 16 characters.
            std::memcpy(bytes_.data() + at + 8, s.name.c_str(), s.name.size());
            if (wide_) {
                put64(at + 24, s.address);
                put64(at + 32, 0x1000);
                put64(at + 40, 0);
                put64(at + 48, s.fileSize);
            } else {
                put32(at + 24, static_cast<std::uint32_t>(s.address));
                put32(at + 28, 0x1000);
                put32(at + 32, 0);
                put32(at + 36, static_cast<std::uint32_t>(s.fileSize));
            }
            at += wide_ ? 72 : 56;
            ++count;
        }
        if (image.uuid) {
            put32(at, 27);
            put32(at + 4, 24);
            std::memcpy(bytes_.data() + at + 8, image.uuid->data(), 16);
            at += 24;
            ++count;
        }
        put32(header + 16, count);
        // The size covers the commands without the header: two wide segments and a UUID give 2 *
        // 72 + 24 = 168.
        put32(header + 20, static_cast<std::uint32_t>(at - header - (wide_ ? 32 : 28)));
        return *this;
    }
    // The image entry count written as it stands, for malformed caches.
    SharedCacheBuilder& put32(std::size_t at, std::uint32_t value) {
        std::memcpy(bytes_.data() + at, &value, 4);
        return *this;
    }
    SharedCacheBuilder& put64(std::size_t at, std::uint64_t value) {
        std::memcpy(bytes_.data() + at, &value, 8);
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<std::uint8_t> bytes_;
    bool wide_;
    std::size_t images_ = 0;
};
