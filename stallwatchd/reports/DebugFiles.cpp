/*
 * Writes a byte buffer to a newly created, uniquely named file and hands back its path. The folder
 * is secured before the file is made, and a failed write removes the partial file, so a returned
 * path stands for a full dump.
 */
#include "stallwatchd/reports/DebugFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"

namespace stallwatch {

orvo::Result<std::string> writeDebugFile(const std::string& stem, const std::uint8_t* bytes,
                                         std::size_t size) {
    std::string folder = orvo::DeviceRoot::path(kDebugFolder);
    if (auto made = orvo::Files::ensurePrivateFolder(folder); !made) {
        return made.error();
    }
    std::string pattern = folder + "/" + stem + ".XXXXXX";
    // mkstemp() replaces the X's in place, so it needs a writable, terminated buffer, which
    // afterwards holds the real path.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    auto failure = [](int code) {
        return orvo::Error{orvo::kPosixErrorDomain,
                           code,
                           {{orvo::kLocalizedDescriptionKey, orvo::Value(std::strerror(code))}}};
    };
    if (fd < 0) {
        return failure(errno);
    }
    std::size_t written = 0;
    // write() may take fewer bytes than asked, so the loop resumes at `written`; an interrupted
    // call is simply repeated.
    while (written < size) {
        ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Saved first because close() and unlink() may overwrite errno.
            int code = errno;
            ::close(fd);
            ::unlink(name.data());
            return failure(code);
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return std::string(name.data());
}

}  // namespace stallwatch
