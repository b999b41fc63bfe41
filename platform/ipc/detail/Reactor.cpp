/*
 * Multiplexes descriptors over one epoll instance and a single detached thread. add() files a
 * reader under a fresh id and gives epoll that id; run() gets the ids back, looks them up in
 * readers_ and calls the readers with mutex_ held, which is what makes remove() wait for a call
 * under way.
 */
#include "platform/ipc/detail/Reactor.h"

#include <sys/epoll.h>

#include <array>
#include <thread>

#include "platform/dispatch/RecursiveMutexLock.h"

namespace orvo::detail {

Reactor& Reactor::shared() {
    static auto* reactor = new Reactor();  // lives for the process
    return *reactor;
}

Reactor::Reactor() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    // Started in the constructor's body, when epoll_, mutex_ and the map are already initialised
    // for run() to use.
    std::thread([this] { run(); }).detach();
}

std::uint64_t Reactor::add(int fd, Reader reader) {
    RecursiveMutexLock guard(mutex_);
    auto id = nextId_++;
    readers_.emplace(id, std::make_pair(fd, std::make_shared<Reader>(std::move(reader))));
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = id;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    return id;
}

void Reactor::remove(std::uint64_t id) {
    RecursiveMutexLock guard(mutex_);
    auto entry = readers_.find(id);
    if (entry != readers_.end()) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, entry->second.first, nullptr);
        readers_.erase(entry);
    }
}

void Reactor::run() {
    std::array<epoll_event, 32> events{};
    for (;;) {
        int count = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), -1);
        for (int i = 0; i < count; ++i) {
            // epoll_event is packed: its id is copied out, not bound to find()'s reference.
            const std::uint64_t id = events[i].data.u64;
            // Locked anew for each event: an earlier reader of the same batch may have removed
            // this id, and the failed lookup then drops the stale event.
            RecursiveMutexLock guard(mutex_);
            auto entry = readers_.find(id);
            if (entry != readers_.end()) {
                auto reader = entry->second.second;  // survives a remove() from inside
                (*reader)();
            }
        }
    }
}

}  // namespace orvo::detail
