/*
 * Carries application-state changes between processes as JSON datagrams, with one Unix socket per
 * receiving process. post() serialises the dictionary once and sends the same bytes to every
 * matching socket file in the notification folder, so the folder listing serves as the register of
 * receivers. In a receiving process, beginGenerating() binds the socket and starts a detached
 * thread that turns each accepted datagram back into a dictionary and posts it on the default
 * notification centre. The two sides share the folder and the "appstate-….sock" name pattern, so a
 * change to either must be made in both startReceiving() and post().
 */
#include "platform/notify/AppStateService.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/ipc/SocketAddress.h"
#include "platform/notify/NamedNotification.h"
#include "platform/notify/NotificationCenter.h"

namespace orvo {

namespace {

std::optional<Dictionary> receiveChange(int fd) {
    char buffer[AppStateService::kMaxBytes + 1];
    iovec io{buffer, sizeof buffer};
    // The CMSG macros read this buffer as cmsghdr, so a plain char array needs that type's
    // alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    // A failed or zero-length read gives no header and is dropped like any other bad datagram.
    const cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (!header || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
        header->cmsg_type != SCM_CREDENTIALS) {
        return std::nullopt;
    }
    ucred credentials{};
    std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
    if (credentials.uid != ::geteuid()) {
        return std::nullopt;
    }
    auto value = Json::parse(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return *value->dictionary();
}

Status startReceiving() {
    // The notifications' private folder is made and checked by NamedNotification.
    if (auto state = NamedNotification::state("com.orvo.appstate"); !state) {
        return state.error();
    }
    auto address = SocketAddress::make(NamedNotification::folderPath(),
                                       "appstate-" + std::to_string(::getpid()) + ".sock");
    if (!address) {
        return address.error();
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Set before bind() makes the path reachable, so that no datagram can arrive without
    // credentials.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        return posixError(errno, "socket");
    }
    ::unlink(address->path().c_str());
    // bind() fails when the path exists, hence the unlink just before it: an ended process with
    // the same pid may have left its file.
    if (::bind(fd, address->get(), address->length()) != 0) {
        // close() may change errno, so the bind error is saved first.
        int code = errno;
        ::close(fd);
        return posixError(code, "bind " + address->path());
    }
    // The thread is never joined and owns fd from here on. Observers without a queue run on it, so
    // a slow block delays the next change.
    std::thread([fd] {
        for (;;) {
            if (auto change = receiveChange(fd)) {
                NotificationCenter::defaultCenter()->post(AppStateService::kNotificationName,
                                                          nullptr, std::move(*change));
            }
        }
    }).detach();
    return Status::success();
}

}  // namespace

Status AppStateService::beginGenerating() {
    static Mutex mutex;
    static std::string receivingFolder ORVO_GUARDED_BY(mutex);
    // Held through startReceiving(), so two first calls at once cannot both bind the socket.
    orvo::MutexLock guard(mutex);
    auto folder = NamedNotification::folderPath();
    if (receivingFolder == folder) {
        return Status::success();
    }
    auto status = startReceiving();
    if (status) {
        // Recorded only on success: after a failure the next call tries again.
        receivingFolder = folder;
    }
    return status;
}

Status AppStateService::post(const Dictionary& change) {
    auto text = Json::write(Value(change));
    // The limit applies to the serialised text: 4096 bytes are sent, 4097 give EINVAL before any
    // socket is opened.
    if (text.size() > kMaxBytes) {
        return posixError(EINVAL, "application-state change too long");
    }
    auto folder = NamedNotification::folderPath();
    auto files = Files::list(folder);
    if (!files) {
        return Status::success();  // nobody has ever listened
    }
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) {
        return posixError(errno, "socket");
    }
    for (const auto& file : *files) {
        if (!file.starts_with("appstate-") || !file.ends_with(".sock")) {
            continue;
        }
        // ECONNREFUSED means that the file exists but no process holds its socket open, so the
        // file is removed. Other send failures leave the file, and the loop goes on to the next
        // receiver.
        auto address = SocketAddress::make(folder, file);
        if (address &&
            ::sendto(sender, text.data(), text.size(), MSG_NOSIGNAL, address->get(),
                     address->length()) < 0 &&
            errno == ECONNREFUSED) {
            ::unlink(address->path().c_str());
        }
    }
    ::close(sender);
    return Status::success();
}

}  // namespace orvo
