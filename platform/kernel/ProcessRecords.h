// orvo::ProcessRecords: what the kernel and the process-information facility say about a
// process: its kernel record (parent, effective user, 64-bit flag, start time), its information
// (name, process-table name, executable path, environment, processor type), its executable's
// UUID (the resource-usage record), its dirty-state flags and its code-signing status flags.
//
// From /proc: the record from /proc/<pid>/stat and status (start time from the boot time of
// /proc/stat), the information from exe, comm and environ (at most kMaxEnvironment bytes read,
// at most kMaxEnvironmentEntries kept), the processor type and 64-bit flag from the executable's
// ELF header (x86 7, Arm 12, others their ELF machine number), and the UUID from the first 16
// bytes of the executable's GNU build id. Linux has no dirty-state or code-signing flags: the
// first fails with ENOTSUP, the second answers 0.
//
// Test seam: setFixtureForTesting() answers for one pid instead (each answer may be absent);
// clearFixturesForTesting() forgets them. Thread-safe. Errors: an absent answer when the files
// cannot be read (the process is gone or belongs to someone else).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace orvo {

class ProcessRecords {
public:
    static constexpr std::size_t kMaxEnvironment = 1024 * 1024;
    static constexpr std::size_t kMaxEnvironmentEntries = 4096;
    static constexpr std::int32_t kCpuTypeX86 = 7;
    static constexpr std::int32_t kCpuTypeArm = 12;

    struct KernelRecord {
        pid_t parent = 0;
        std::uint32_t effectiveUser = 0;
        bool is64Bit = false;
        std::int64_t startSeconds = 0;
        std::int32_t startMicroseconds = 0;
    };
    struct Information {
        std::string name;
        std::string tableName;
        std::string executablePath;
        std::vector<std::string> environment;  // "NAME=value" entries
        std::int32_t cpuType = 0;
    };
    using Uuid = std::array<std::uint8_t, 16>;

    static std::optional<KernelRecord> kernelRecord(pid_t pid);
    static std::optional<Information> information(pid_t pid);
    static std::optional<Uuid> executableUuid(pid_t pid);
    static Result<std::uint32_t> dirtyFlags(pid_t pid);
    static std::uint32_t codeSigningFlags(pid_t pid);

    struct Fixture {
        std::optional<KernelRecord> kernelRecord;
        std::optional<Information> information;
        std::optional<Uuid> executableUuid;
        std::optional<std::uint32_t> dirtyFlags;  // absent: the read fails
        std::uint32_t codeSigningFlags = 0;
    };
    static void setFixtureForTesting(pid_t pid, Fixture fixture);
    static void clearFixturesForTesting();
};

}  // namespace orvo
