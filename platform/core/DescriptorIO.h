// Whole reads and writes on an open file descriptor: a read or write the kernel cuts short, or one
// a signal interrupts, is carried on until it is done.
//
// Threads: any thread; the descriptor's offset moves as with read(2) and write(2). Errors: errno
// says what failed; nothing is closed.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace orvo {

// Reads `size` bytes, or as many as there are before the end of the file: the count read, or -1
// on an error.
[[nodiscard]] ssize_t readFully(int fd, void* buffer, std::size_t size);

// Writes all `size` bytes: false on an error (a write that takes nothing fails with EIO).
[[nodiscard]] bool writeFully(int fd, const void* bytes, std::size_t size);

}  // namespace orvo
