/*
 * Builds socket addresses that fit sun_path, going through an open folder when the full path is
 * too long, and makes the errno-based errors.
 */
#include "platform/ipc/SocketAddress.h"

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace orvo {

Error posixError(int code, std::string_view what) {
    return Error{
        kPosixErrorDomain,
        code,
        {{kLocalizedDescriptionKey, Value(std::string(what) + ": " + std::strerror(code))}}};
}

Result<SocketAddress> SocketAddress::make(const std::string& folder, std::string_view name) {
    // A zero byte would end the path early for the kernel and name another file.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return posixError(EINVAL, "socket name");
    }
    SocketAddress address;
    address.path_ = folder + "/" + std::string(name);
    std::string target = address.path_;
    // sun_path holds 108 bytes on Linux, so a path of 107 fits with its final zero and one of 108
    // takes the detour. With descriptor 7 the prefix is 16 bytes, which leaves 91 for the name.
    if (target.size() >= sizeof(address.address_.sun_path)) {
        int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return posixError(errno, "open " + folder);
        }
        address.folder_.reset(fd);
        target = "/proc/self/fd/" + std::to_string(fd) + "/" + std::string(name);
        if (target.size() >= sizeof(address.address_.sun_path)) {
            return posixError(EINVAL, "socket name");
        }
    }
    address.address_.sun_family = AF_UNIX;
    std::memcpy(address.address_.sun_path, target.c_str(), target.size() + 1);
    address.length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1);
    return address;
}

}  // namespace orvo
