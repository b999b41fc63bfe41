// orvo::Uuid: a 128-bit universally unique identifier.
//
// make() returns a random version-4 UUID (RFC 4122) drawn from the system's random source.
// string() is the canonical upper-case form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; parse() reads
// that form in either case and returns empty for anything else. A plain value, thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo {

class Uuid {
public:
    static Uuid make();
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace orvo
