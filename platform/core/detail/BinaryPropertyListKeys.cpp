/*
 * Scans the raw bytes of a binary property list for a dictionary key with a zero character. The
 * trailer gives the layout of the offset table; each object found through it is tested for being a
 * dictionary, and each of its key references is followed to a text. Bounds are checked on every
 * read, and a step budget shared by the whole walk limits the work.
 */
#include "platform/core/detail/BinaryPropertyListKeys.h"

#include <cstdint>
#include <optional>

namespace orvo::detail {

namespace {

constexpr std::string_view kMagic = "bplist";
constexpr std::size_t kTrailerSize = 32;

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    // A big-endian unsigned number of `size` bytes (1 to 8) at `offset`.
    std::optional<std::uint64_t> number(std::uint64_t offset, std::uint64_t size) const {
        // offset is compared with the size first, because the subtraction would wrap around if
        // offset were larger.
        if (size == 0 || size > 8 || offset > bytes_.size() || bytes_.size() - offset < size) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < size; ++i) {
            value = value << 8 | static_cast<std::uint8_t>(bytes_[offset + i]);
        }
        return value;
    }

    bool holdNul() const {
        if (!bytes_.starts_with(kMagic) || bytes_.size() < kMagic.size() + kTrailerSize) {
            return false;
        }
        const std::uint64_t trailer = bytes_.size() - kTrailerSize;
        // The helpers below depend on these four trailer fields, so they are read and checked
        // before any object is looked up.
        offsetSize_ = number(trailer + 6, 1).value_or(0);
        referenceSize_ = number(trailer + 7, 1).value_or(0);
        objects_ = number(trailer + 8, 8).value_or(0);
        table_ = number(trailer + 24, 8).value_or(0);
        // Key references and text units spend from the same budget: 1000 bytes allow 2000 steps.
        budget_ = static_cast<std::int64_t>(2 * bytes_.size());
        // Dividing avoids a product that could overflow. With trailer 100, table_ 60 and
        // offsetSize_ 2, up to 20 objects fit before the trailer.
        if (offsetSize_ == 0 || offsetSize_ > 8 || referenceSize_ == 0 || referenceSize_ > 8 ||
            table_ > trailer || (trailer - table_) / offsetSize_ < objects_) {
            return false;
        }
        for (std::uint64_t object = 0; object < objects_; ++object) {
            if (dictionaryKeyHoldsNul(objectOffset(object))) {
                return true;
            }
        }
        return false;
    }

private:
    std::optional<std::uint64_t> objectOffset(std::uint64_t object) const {
        return object < objects_ ? number(table_ + object * offsetSize_, offsetSize_)
                                 : std::nullopt;
    }

    // The element count of the object at `offset` and where its contents start.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> counted(std::uint64_t offset) const {
        const auto marker = number(offset, 1);
        if (!marker) {
            return std::nullopt;
        }
        // A low nibble below 15 is the count itself: 0xd3 has 3 entries, starting one byte on. 15
        // means that an integer follows: 0xdf 0x11 0x01 0x2c gives size 1 << 1 = 2, count 300 and
        // contents at offset + 4.
        if ((*marker & 0x0f) != 0x0f) {
            return std::pair{*marker & 0x0f, offset + 1};
        }
        const auto intMarker = number(offset + 1, 1);
        if (!intMarker || (*intMarker & 0xf0) != 0x10 || (*intMarker & 0x0f) > 3) {
            return std::nullopt;
        }
        const std::uint64_t size = std::uint64_t{1} << (*intMarker & 0x0f);
        const auto count = number(offset + 2, size);
        return count ? std::optional(std::pair{*count, offset + 2 + size}) : std::nullopt;
    }

    bool dictionaryKeyHoldsNul(std::optional<std::uint64_t> offset) const {
        const auto marker = offset ? number(*offset, 1) : std::nullopt;
        const auto entries = marker && (*marker & 0xf0) == 0xd0 ? counted(*offset) : std::nullopt;
        if (!entries) {
            return false;
        }
        const auto [count, start] = *entries;
        for (std::uint64_t i = 0; i < count; ++i) {
            // A dictionary stores its key references before its value references, so the first
            // count references are the keys. A count too large for the data ends at the first read
            // out of bounds.
            const auto key = number(start + i * referenceSize_, referenceSize_);
            if (!key) {
                return false;
            }
            // A spent budget gives the same answer as a zero character, so the caller refuses the
            // bytes.
            if (!spend()) {
                return true;
            }
            if (textHoldsNul(objectOffset(*key))) {
                return true;
            }
        }
        return false;
    }

    // ASCII (0x5N) and UTF-16 (0x6N) texts, the kinds a key is read from.
    bool textHoldsNul(std::optional<std::uint64_t> offset) const {
        const auto marker = offset ? number(*offset, 1) : std::nullopt;
        const auto kind = marker ? *marker & 0xf0 : 0;
        const auto text = kind == 0x50 || kind == 0x60 ? counted(*offset) : std::nullopt;
        if (!text) {
            return false;
        }
        const std::uint64_t unit = kind == 0x50 ? 1 : 2;
        const auto [count, start] = *text;
        for (std::uint64_t i = 0; i < count; ++i) {
            // A UTF-16 unit is tested whole: 0x0041 contains a zero byte but is not U+0000.
            const auto code = number(start + i * unit, unit);
            if (!code) {
                return false;
            }
            if (*code == 0 || !spend()) {
                return true;
            }
        }
        return false;
    }

    // A well-formed file reads each byte of its keys once; tables that make the walk read the
    // same bytes over and over are refused as damaged rather than walked for ever.
    bool spend() const { return budget_-- > 0; }

    std::string_view bytes_;
    mutable std::int64_t budget_ = 0;
    mutable std::uint64_t offsetSize_ = 0;
    mutable std::uint64_t referenceSize_ = 0;
    mutable std::uint64_t objects_ = 0;
    mutable std::uint64_t table_ = 0;
};

}  // namespace

bool BinaryPropertyListKeys::holdNul(std::string_view bytes) {
    return Reader(bytes).holdNul();
}

}  // namespace orvo::detail
