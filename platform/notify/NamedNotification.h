// orvo::NamedNotification: notifications by name between processes of one user, each name with a
// 64-bit state.
//
// A registration binds a Unix datagram socket in the private folder "<root>/var/run/notify"
// (0700), named after a hash of the notification's name; post() sends the name's current state to
// every socket registered for the name, by any process of the device root. A receiving process
// accepts a datagram only when the kernel's credentials say it came from its own user and the
// datagram names the registration's notification; anything else is dropped. Sockets left by a
// process that ended are removed by the next post. The state is kept in a file beside the
// sockets (0600); a name never set has the state 0.
//
// Threads: every member may be called from any thread. One receiving thread per process reads the
// sockets and queues each delivery on the registration's queue, so handlers run there, in the
// order posts arrived. Once a Registration is destroyed on its queue's thread its handler is not
// called again (deliveries already queued are skipped).
//
// Errors: a name that is empty, longer than kMaxNameLength or holds a NUL is EINVAL; socket and
// file failures carry their errno (kPosixErrorDomain). A post reaching no registration is success.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/dispatch/Queue.h"

namespace orvo {

class NamedNotification {
public:
    static constexpr std::size_t kMaxNameLength = 256;

    using Handler = std::function<void(std::uint64_t state)>;

    // Owns one registration: destroying it stops the deliveries and removes its socket.
    class Registration {
    public:
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        friend class NamedNotification;
        explicit Registration(std::uint64_t id) : id_(id) {}
        const std::uint64_t id_;
    };

    // Deliveries run on `queue` (the main queue when null).
    static Result<std::unique_ptr<Registration>> registerOn(std::string_view name,
                                                            std::shared_ptr<Queue> queue,
                                                            Handler handler);
    static Status post(std::string_view name);
    static Status setState(std::string_view name, std::uint64_t state);
    static Result<std::uint64_t> state(std::string_view name);

    static std::string folderPath();
};

}  // namespace orvo
