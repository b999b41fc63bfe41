// The change flags of one store object, one per slot (internal to platform/store): kept in the
// object itself for entities of up to 64 slots, beyond that in words of their own. Touched only
// on the owning context's queue; flags are numbered below the count given to reset().
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::store::detail {

class ChangeFlags {
public:
    // `count` flags, all clear.
    void reset(std::size_t count) {
        first_ = 0;
        more_.assign(count > 64 ? (count - 1) / 64 : 0, 0);
    }
    bool operator[](std::size_t flag) const { return (word(flag) >> (flag % 64)) & 1U; }
    void set(std::size_t flag) {
        (flag < 64 ? first_ : more_[flag / 64 - 1]) |= std::uint64_t{1} << (flag % 64);
    }
    void clear() {
        first_ = 0;
        std::fill(more_.begin(), more_.end(), 0);
    }
    // Sets every flag that `other` (of the same count) has set.
    void add(const ChangeFlags& other) {
        first_ |= other.first_;
        for (std::size_t i = 0; i < more_.size() && i < other.more_.size(); ++i) {
            more_[i] |= other.more_[i];
        }
    }

private:
    std::uint64_t word(std::size_t flag) const { return flag < 64 ? first_ : more_[flag / 64 - 1]; }

    std::uint64_t first_ = 0;
    std::vector<std::uint64_t> more_;
};

}  // namespace orvo::store::detail
