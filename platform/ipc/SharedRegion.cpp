/*
 * Creates a sealed memory file and maps it for writing, or checks a received one and maps it for
 * reading, with the mapping owned by the returned object.
 */
#include "platform/ipc/SharedRegion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/ipc/SocketAddress.h"

namespace orvo {

Result<std::unique_ptr<SharedRegion>> SharedRegion::create(std::size_t size, const char* name) {
    FileDescriptor fd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.valid()) {
        return posixError(errno, "memfd_create");
    }
    // The size must be set before sealing, because F_SEAL_GROW forbids it afterwards. Writing is
    // not sealed, so the creator can go on changing the bytes.
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
        return posixError(errno, "ftruncate");
    }
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        return posixError(errno, "F_ADD_SEALS");
    }
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (address == MAP_FAILED) {
        return posixError(errno, "mmap");
    }
    return std::unique_ptr<SharedRegion>(new SharedRegion(address, size, std::move(fd)));
}

Result<std::unique_ptr<SharedRegion>> SharedRegion::mapReadOnly(FileDescriptor fd,
                                                                std::size_t minimumSize) {
    int seals = ::fcntl(fd.get(), F_GET_SEALS);
    if (seals < 0) {
        return posixError(EINVAL, "the region is not a memfd");
    }
    if (!(seals & F_SEAL_SHRINK)) {
        return posixError(EINVAL, "the region is not sealed against shrinking");
    }
    // The size is read after the seal check: a sealed file cannot shrink later, so this size stays
    // valid for the mapping.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return posixError(errno, "fstat");
    }
    auto size = static_cast<std::size_t>(status.st_size);
    if (size < minimumSize) {
        return posixError(EINVAL, "the region is too small");
    }
    // Maps the whole file, not just the minimum: with a minimum of 4096 and a file of 8192, size()
    // is 8192. The mapping outlives the descriptor, which closes on return.
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
    if (address == MAP_FAILED) {
        return posixError(errno, "mmap");
    }
    return std::unique_ptr<SharedRegion>(new SharedRegion(address, size, FileDescriptor()));
}

SharedRegion::SharedRegion(void* address, std::size_t size, FileDescriptor fd)
    : address_(address), size_(size), fd_(std::move(fd)) {}

SharedRegion::~SharedRegion() {
    ::munmap(address_, size_);
}

}  // namespace orvo
