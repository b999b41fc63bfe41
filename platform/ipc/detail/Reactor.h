// orvo::detail::Reactor (internal to platform/ipc): the process's one thread that waits on the
// message service's sockets and calls each socket's reader when it can be read or was hung up.
//
// add() registers a descriptor (kept open by its owner) with a reader and returns an id;
// remove() unregisters it and returns once no reader call for it is under way (unless called
// from a reader itself). Readers run on the reactor's thread, one at a time. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/dispatch/RecursiveMutex.h"

namespace orvo::detail {

class Reactor {
public:
    using Reader = std::function<void()>;

    static Reactor& shared();

    std::uint64_t add(int fd, Reader reader);
    void remove(std::uint64_t id);

private:
    Reactor();
    void run();

    const int epoll_;
    RecursiveMutex mutex_;  // held while a reader runs
    std::map<std::uint64_t, std::pair<int, std::shared_ptr<Reader>>> readers_
        ORVO_GUARDED_BY(mutex_);
    std::uint64_t nextId_ ORVO_GUARDED_BY(mutex_) = 1;
};

}  // namespace orvo::detail
