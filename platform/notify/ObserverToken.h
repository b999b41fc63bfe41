// orvo::ObserverToken: the registration of one observer in a notification centre.
//
// The token owns the registration: destroying it (or moving another token into it, or passing it
// to NotificationCenter::removeObserver()) removes the observer. It holds the centre weakly, so it
// may outlive it. A default-constructed token observes nothing.
//
// Threads: a token is used by one thread at a time; removal itself is thread-safe.
#pragma once

#include <cstdint>
#include <memory>

namespace orvo {

class NotificationCenter;

class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ~ObserverToken();

private:
    friend class NotificationCenter;

    ObserverToken(std::weak_ptr<NotificationCenter> center, std::uint64_t id);
    void release();

    std::weak_ptr<NotificationCenter> center_;
    std::uint64_t id_ = 0;
};

}  // namespace orvo
