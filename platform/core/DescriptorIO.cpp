/*
 * Repeats read(2) and write(2), moving past the bytes already transferred, so a short count from
 * readFully() means the input ended.
 */
#include "platform/core/DescriptorIO.h"

#include <unistd.h>

#include <cerrno>

namespace orvo {

ssize_t readFully(int fd, void* buffer, std::size_t size) {
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, at + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Bytes read before the error stay in the buffer, but their count is not reported.
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool writeFully(int fd, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied here; retrying instead
            // could loop forever.
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace orvo
