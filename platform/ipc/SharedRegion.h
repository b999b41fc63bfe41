// orvo::SharedRegion: shared memory passed between processes as a sealed memfd.
//
// create(size) makes a memfd of `size` bytes, seals it against shrinking and growing
// (F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_SEAL) and maps it read-write; descriptor() is what a message
// carries. mapReadOnly(fd, minimumSize) is the receiving side: it accepts only a memfd sealed
// against shrinking (so the mapping can never lose pages under the reader) of at least
// minimumSize bytes, maps it read-only and shared, and closes the descriptor in every case.
// A region is unmapped when its owner lets it go.
//
// Errors: EINVAL for a descriptor that is not a sealed memfd or is too small (with the reason in
// the description); the errno of memfd_create, ftruncate, fcntl or mmap otherwise. Not
// thread-safe; one owner (the mapped bytes themselves may be read and written by any thread).
#pragma once

#include <cstddef>
#include <memory>

#include "platform/core/Result.h"
#include "platform/ipc/FileDescriptor.h"

namespace orvo {

class SharedRegion {
public:
    static Result<std::unique_ptr<SharedRegion>> create(std::size_t size, const char* name);
    static Result<std::unique_ptr<SharedRegion>> mapReadOnly(FileDescriptor fd,
                                                             std::size_t minimumSize);

    ~SharedRegion();
    SharedRegion(const SharedRegion&) = delete;
    SharedRegion& operator=(const SharedRegion&) = delete;

    void* address() const { return address_; }
    std::size_t size() const { return size_; }
    // The memfd (create() only; none after mapReadOnly()).
    const FileDescriptor& descriptor() const { return fd_; }

private:
    SharedRegion(void* address, std::size_t size, FileDescriptor fd);

    void* const address_;
    const std::size_t size_;
    FileDescriptor fd_;
};

}  // namespace orvo
