// orvo::detail::NotificationReceiver (internal to platform/notify): the process's one thread that
// reads the sockets of the named-notification registrations and queues their deliveries.
//
// add() takes an open, bound datagram socket with SO_PASSCRED set and returns an id; remove()
// closes it. A datagram is "<8-byte state, little-endian><name>"; it is delivered only when the
// sender's credentials carry this process's user and the name is the registration's. Threads:
// every member may be called from any thread; the thread starts with the first add() and runs for
// the life of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/ThreadSafety.h"
#include "platform/ipc/FileDescriptor.h"

namespace orvo::detail {

class NotificationReceiver {
public:
    using Handler = std::function<void(std::uint64_t)>;

    static NotificationReceiver& shared();

    std::uint64_t add(FileDescriptor socket, std::string socketPath, std::string name,
                      std::shared_ptr<Queue> queue, Handler handler);
    void remove(std::uint64_t id);

private:
    struct Entry {
        FileDescriptor socket;
        std::string socketPath;
        std::string name;
        std::shared_ptr<Queue> queue;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic<bool>> live;
    };

    NotificationReceiver();
    void run();
    void readFrom(std::uint64_t id);

    const int epoll_;
    Mutex mutex_;
    std::map<std::uint64_t, Entry> entries_ ORVO_GUARDED_BY(mutex_);
    std::uint64_t nextId_ ORVO_GUARDED_BY(mutex_) = 1;
};

}  // namespace orvo::detail
