// One loaded (or external) binary image of a crash report: the image dictionary of the reports.
// A plain value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace stallwatch {

struct BinaryImage {
    std::string identifier;  // the symbolication service's name, later the last path component
    std::string path;
    std::optional<std::array<std::uint8_t, 16>> uuid;
    std::string architecture;
    std::optional<std::string> displayName;  // set when the list is finished
    std::optional<std::uint64_t> startAddress;
    std::optional<std::uint64_t> size;
};

}  // namespace stallwatch
