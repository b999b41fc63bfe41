/*
 * Delivers named notifications between processes through socket files whose names begin with a
 * hash of the notification's name. registerOn() binds such a socket and gives it to the process's
 * NotificationReceiver, which does the reading and calls the handler. post() reads the stored
 * state, then sends it with the full name to every socket file with the matching prefix.
 * setState() only writes the state file and notifies nobody, so a caller who wants receivers to
 * see a new value must set it before posting.
 */
#include "platform/notify/NamedNotification.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/ipc/SocketAddress.h"
#include "platform/notify/NotificationReceiver.h"

namespace orvo {

namespace {

constexpr const char* kFolder = "/var/run/notify";

// The length limit also keeps datagrams within the 8 + 256 bytes that the receiver accepts; a
// longer name would be dropped there.
Status checkName(std::string_view name) {
    if (name.empty() || name.size() > NamedNotification::kMaxNameLength ||
        name.find('\0') != std::string_view::npos) {
        return posixError(EINVAL, "notification name");
    }
    return Status::success();
}

// The file-name stem of a notification: FNV-1a of its name in hexadecimal. Two names with one
// stem still reach only their own registrations, as every datagram carries its name.
std::string stem(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Bytes are taken as unsigned, so those above 0x7f are not sign-extended into the hash; the
    // multiplication wraps modulo 2^64.
    for (unsigned char c : name) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    // Sixteen digits and the terminating NUL. Zero padding gives all stems one length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The private folder, made 0700 when missing; one that another user owns is refused.
Result<std::string> privateFolder() {
    auto folder = NamedNotification::folderPath();
    if (auto made = Files::ensurePrivateFolder(folder); !made) {
        return made.error();
    }
    return folder;
}

// One layout serves both the datagrams and the state file: 8 bytes of state in host byte order,
// then the name without a terminator. The name "ab" gives 10 bytes.
std::string datagram(std::uint64_t state, std::string_view name) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &state, 8);
    bytes.append(name);
    return bytes;
}

// Failures are not reported, so one bad receiver does not stop a post to the others. With
// MSG_DONTWAIT a receiver whose queue is full misses this datagram instead of blocking the poster.
void sendTo(int sender, const std::string& folder, const std::string& file,
            const std::string& bytes) {
    auto address = SocketAddress::make(folder, file);
    if (!address) {
        return;
    }
    if (::sendto(sender, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL, address->get(),
                 address->length()) < 0 &&
        errno == ECONNREFUSED) {
        ::unlink(address->path().c_str());  // its process has ended
    }
}

}  // namespace

NamedNotification::Registration::~Registration() {
    detail::NotificationReceiver::shared().remove(id_);
}

// Worked out afresh on each call, so a changed device root takes effect at once.
std::string NamedNotification::folderPath() {
    return DeviceRoot::path(kFolder);
}

Result<std::unique_ptr<NamedNotification::Registration>> NamedNotification::registerOn(
    std::string_view name, std::shared_ptr<Queue> queue, Handler handler) {
    if (auto status = checkName(name); !status) {
        return status.error();
    }
    auto folder = privateFolder();
    if (!folder) {
        return folder.error();
    }
    // Keeps file names apart within the process: two registrations of one name end in
    // "-<pid>-0.sock" and "-<pid>-1.sock", say, and both receive each post.
    static std::atomic<unsigned> sequence{0};
    auto file = stem(name) + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(sequence.fetch_add(1)) + ".sock";
    auto address = SocketAddress::make(*folder, file);
    if (!address) {
        return address.error();
    }
    FileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int on = 1;
    if (!socket.valid() || ::setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on)) {
        return posixError(errno, "socket");
    }
    ::unlink(address->path().c_str());
    if (::bind(socket.get(), address->get(), address->length()) != 0) {
        return posixError(errno, "bind " + address->path());
    }
    // The socket is already bound here, so a datagram may arrive before add(); it waits in the
    // socket and is read once the receiver watches it. A null queue must be replaced now, as the
    // receiver uses the queue without checking it.
    auto id = detail::NotificationReceiver::shared().add(
        std::move(socket), address->path(), std::string(name),
        queue ? std::move(queue) : Queue::main(), std::move(handler));
    return std::unique_ptr<Registration>(new Registration(id));
}

Status NamedNotification::post(std::string_view name) {
    // This also checks the name. The state is read once, so all receivers of this post get the
    // same value even if setState() runs meanwhile.
    auto current = state(name);
    if (!current) {
        return current.error();
    }
    auto folder = privateFolder();
    if (!folder) {
        return folder.error();
    }
    auto files = Files::list(*folder);
    FileDescriptor sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!files || !sender.valid()) {
        return posixError(errno ? errno : EIO, "post " + std::string(name));
    }
    // The dash and the ".sock" ending keep the "<stem>.state" file in the same folder out of the
    // loop.
    auto prefix = stem(name) + "-";
    auto bytes = datagram(*current, name);
    for (const auto& file : *files) {
        if (file.starts_with(prefix) && file.ends_with(".sock")) {
            sendTo(sender.get(), *folder, file, bytes);
        }
    }
    return Status::success();
}

Status NamedNotification::setState(std::string_view name, std::uint64_t state) {
    if (auto status = checkName(name); !status) {
        return status;
    }
    auto folder = privateFolder();
    if (!folder) {
        return folder.error();
    }
    return Files::writeAtomically(*folder + "/" + stem(name) + ".state", datagram(state, name));
}

Result<std::uint64_t> NamedNotification::state(std::string_view name) {
    if (auto status = checkName(name); !status) {
        return status.error();
    }
    auto bytes = Files::read(folderPath() + "/" + stem(name) + ".state");
    if (!bytes) {
        // A missing file means the state was never set and reads as 0; other read errors go to the
        // caller.
        return bytes.error().code == ENOENT ? Result<std::uint64_t>(0)
                                            : Result<std::uint64_t>(bytes.error());
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::uint64_t state = 0;
    // The size must be tested first, because substr(8) throws on a shorter text. A file too short
    // to hold a state also reads as 0.
    if (text.size() < 8 || text.substr(8) != name) {
        return std::uint64_t{0};  // another name with the same stem
    }
    std::memcpy(&state, text.data(), 8);
    return state;
}

}  // namespace orvo
