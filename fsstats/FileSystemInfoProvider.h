// FileSystemInfoProvider: where the file-system statistics task gets its measurements of a
// volume: the file and directory counts of the volume's attribute list, the volume statistics
// (statvfs) and the file-system information requests, each a 212-byte request buffer
// (FileSystemInfoRequest) whose answer words the provider fills.
//
// The task makes every request on its worker thread. A request that can block takes the
// Interruption: requested() turns true once the device is unlocked, and waitReadable() waits for
// a descriptor in a way that a stop sent before or during the wait always ends (ppoll with the
// worker's stop signal unblocked only inside it); an interrupted request answers EINTR.
//
// Implementations: TreeWalkProvider (the real one, walking the volume's folder) and the tests'
// fixtures. Threads: one request at a time, from the worker thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/Result.h"

struct VolumeCounts {
    std::uint64_t files = 0;
    std::uint64_t directories = 0;
};

struct VolumeStatistics {
    std::uint64_t blockSize = 0;  // bytes of the unit of the two counts below
    std::uint64_t totalBlocks = 0;
    std::uint64_t freeBlocks = 0;
};

// The request buffer: request type (32 bits) at 0, version (16 bits, always 1) at 4, two zero
// bytes, then up to 51 answer words of 32 bits; answer word j lies at offset 8 + 4j.
class FileSystemInfoRequest {
public:
    static constexpr std::size_t kSize = 212;
    static constexpr std::size_t kAnswerWords = 51;

    // Zeroes the buffer and writes the type and the version 1.
    void prepare(std::uint32_t type);

    std::uint32_t type() const { return load32(0); }
    std::uint16_t version() const;
    std::uint32_t word(std::size_t j) const { return load32(8 + 4 * j); }
    void setWord(std::size_t j, std::uint32_t value) { store32(8 + 4 * j, value); }

private:
    std::uint32_t load32(std::size_t offset) const;
    void store32(std::size_t offset, std::uint32_t value);

    std::array<std::uint8_t, kSize> bytes_{};
};

class Interruption {
public:
    virtual ~Interruption() = default;
    virtual bool requested() const = 0;
    // 0 when `fd` became readable, else EINTR (stopped) or the errno of ppoll.
    virtual int waitReadable(int fd) const = 0;
};

class FileSystemInfoProvider {
public:
    virtual ~FileSystemInfoProvider() = default;

    virtual orvo::Result<VolumeCounts> volumeCounts(const std::string& volume) = 0;
    virtual orvo::Result<VolumeStatistics> volumeStatistics(const std::string& volume) = 0;
    // Fills the answer of request.type(); returns 0 or an errno (EINTR when interrupted).
    virtual int query(const std::string& volume, FileSystemInfoRequest& request,
                      const Interruption& interruption) = 0;
};
