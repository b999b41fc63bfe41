// The operating system's version and a process's name (foundation functions).
//
// The version property list is the device's, as orvo::SystemVersion reads it (the device's
// version file, else the host's release file), offered as a dictionary with the text
// "ProductVersion". The version number is major << 16 | minor << 8 | patch, computed once and
// cached (0 means unknown and is not cached). Failures are logged at ERROR kind.
//
// Any thread; the cache is one atomic value.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Value.h"

inline constexpr const char* kHXFSystemVersionProductVersionKey = "ProductVersion";

std::uint32_t HXFSystemVersion();
std::optional<orvo::Dictionary> HXFCopySystemVersionDictionary();
// The process's short command name (at most 16 characters), none when there is no such process.
std::optional<std::string> HXFCopyProcessNameForPID(pid_t pid);

// Forgets the cached version number.
void HXFSystemVersionResetForTesting();
