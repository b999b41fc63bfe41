// orvo::SocketAddress: the address of a Unix socket file, whatever the length of its folder.
//
// A path that fits sun_path is used as it is. A longer one is reached through the folder: the
// folder is opened (O_PATH) and the address names "/proc/self/fd/<n>/<name>", which the kernel
// resolves to the same file; the folder descriptor lives as long as the address. A name must be a
// plain file name (no "/").
//
// Errors: a folder that cannot be opened gives its errno; a name with "/" or too long even for
// the short form is EINVAL (kPosixErrorDomain). Not thread-safe; one owner.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/ipc/FileDescriptor.h"

namespace orvo {

class SocketAddress {
public:
    static Result<SocketAddress> make(const std::string& folder, std::string_view name);

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t length() const { return length_; }
    // The file's path as the caller gave it (for unlink and logs).
    const std::string& path() const { return path_; }

private:
    SocketAddress() = default;

    sockaddr_un address_{};
    socklen_t length_ = 0;
    std::string path_;
    FileDescriptor folder_;
};

// An Error in kPosixErrorDomain with errno `code` and "<what>: <strerror>" as its description.
Error posixError(int code, std::string_view what);

}  // namespace orvo
