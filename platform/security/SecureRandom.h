// orvo::SecureRandom: cryptographically secure random bytes from OpenSSL's generator.
//
// The generator seeds itself from the operating system and reseeds on its own schedule; callers
// never seed it. fill() returns false when the generator cannot deliver (the buffer's contents
// are then unspecified). Threads: any thread, concurrently; the generator keeps its own locks.
#pragma once

#include <cstdint>
#include <span>

namespace orvo {

class SecureRandom {
public:
    static bool fill(std::span<std::uint8_t> bytes);
};

}  // namespace orvo
