// Debug files of the report library: raw dumps that verbose runs leave for a developer.
//
// writeDebugFile() creates a new file with mkstemp(3) (mode 0600) named "<stem>.XXXXXX" in the
// daemon's own folder "/var/tmp/stallwatchd" under the device root (made 0700 when missing; a
// link or another user's folder is refused), writes the bytes and returns its path. Nothing is
// written to fixed names in shared folders. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Result.h"

namespace stallwatch {

inline constexpr const char* kDebugFolder = "/var/tmp/stallwatchd";

orvo::Result<std::string> writeDebugFile(const std::string& stem, const std::uint8_t* bytes,
                                         std::size_t size);

}  // namespace stallwatch
