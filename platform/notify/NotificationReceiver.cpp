/*
 * Reads all registration sockets of the process on one epoll thread and passes accepted states to
 * the registrations' queues. add() puts a socket under watch with its id as the event data; run()
 * waits for readable sockets and readFrom() looks the id up and drains that socket. The mutex
 * guards the entries against add() and remove() on other threads, while handlers run later from
 * their queues through shared pointers that do not depend on the entry.
 */
#include "platform/notify/NotificationReceiver.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/dispatch/MutexLock.h"

namespace orvo::detail {

namespace {

// The 8 state bytes plus the longest name, so it must grow together with
// NamedNotification::kMaxNameLength.
constexpr std::size_t kMaxDatagram = 8 + 256;

enum class Read { accepted, dropped, empty };

// Takes one datagram: its state and name when this user sent it.
Read readDatagram(int fd, std::uint64_t& state, std::string& name) {
    // The spare byte exposes oversized datagrams: 264 bytes are accepted, while a longer one reads
    // as 265 and is dropped.
    std::array<char, kMaxDatagram + 1> buffer{};
    iovec io{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // Any receive error ends the draining, the usual one being that nothing is left to read. An
    // empty datagram returns 0 instead and is dropped below.
    if (got < 0) {
        return Read::empty;
    }
    if (got < 8 || static_cast<std::size_t>(got) > kMaxDatagram ||
        (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        return Read::dropped;
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS) {
        return Read::dropped;
    }
    ucred credentials{};
    std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
    if (credentials.uid != ::geteuid()) {
        return Read::dropped;
    }
    std::memcpy(&state, buffer.data(), 8);
    name.assign(buffer.data() + 8, static_cast<std::size_t>(got) - 8);
    return Read::accepted;
}

}  // namespace

NotificationReceiver& NotificationReceiver::shared() {
    static auto* receiver = new NotificationReceiver();  // lives for the process
    return *receiver;
}

NotificationReceiver::NotificationReceiver() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    // Started in the body, when all members are initialised, since run() uses them at once.
    std::thread([this] { run(); }).detach();
}

std::uint64_t NotificationReceiver::add(FileDescriptor socket, std::string socketPath,
                                        std::string name, std::shared_ptr<Queue> queue,
                                        Handler handler) {
    // Held until the entry is stored: the socket may become readable as soon as epoll knows it,
    // and readFrom() must then wait to find the entry.
    orvo::MutexLock guard(mutex_);
    auto id = nextId_++;
    epoll_event event{};
    event.events = EPOLLIN;
    // An id instead of a pointer: an event fetched just before a removal finds no entry and is
    // ignored, as ids are not reused.
    event.data.u64 = id;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket.get(), &event);
    entries_.emplace(id, Entry{std::move(socket), std::move(socketPath), std::move(name),
                               std::move(queue), std::make_shared<Handler>(std::move(handler)),
                               std::make_shared<std::atomic<bool>>(true)});
    return id;
}

void NotificationReceiver::remove(std::uint64_t id) {
    orvo::MutexLock guard(mutex_);
    auto entry = entries_.find(id);
    if (entry == entries_.end()) {
        return;
    }
    // Makes deliveries already queued skip the handler. A handler that has passed its check is not
    // waited for, so it may still be running when remove() returns.
    entry->second.live->store(false);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, entry->second.socket.get(), nullptr);
    ::unlink(entry->second.socketPath.c_str());
    entries_.erase(entry);
}

void NotificationReceiver::run() {
    std::array<epoll_event, 16> events{};
    for (;;) {
        // An interrupted wait returns -1, the loop below does nothing and the wait starts again.
        // Sockets beyond the 16 that fit are still readable and are reported by a later wait.
        int count = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), -1);
        for (int i = 0; i < count; ++i) {
            readFrom(events[i].data.u64);
        }
    }
}

void NotificationReceiver::readFrom(std::uint64_t id) {
    // Held while draining, so remove() cannot close the socket or erase the entry in the middle of
    // it.
    orvo::MutexLock guard(mutex_);
    auto entry = entries_.find(id);
    if (entry == entries_.end()) {
        return;
    }
    std::uint64_t state = 0;
    std::string name;
    for (;;) {
        auto read = readDatagram(entry->second.socket.get(), state, name);
        if (read == Read::empty) {
            return;
        }
        // A different name with the same stem shares the file prefix, so its posts reach this
        // socket too and are filtered out here.
        if (read == Read::dropped || name != entry->second.name) {
            continue;
        }
        // The task takes its own references, so it stays valid after remove() has erased the
        // entry. The state is copied, giving each delivery the value from its own datagram.
        auto handler = entry->second.handler;
        auto live = entry->second.live;
        entry->second.queue->async([handler, live, state] {
            if (live->load()) {
                (*handler)(state);
            }
        });
    }
}

}  // namespace orvo::detail
