/*
 * Moves and ends a single registration. The destructor and move assignment both go through
 * release(), which asks the centre to remove the id if the centre still exists.
 */
#include "platform/notify/ObserverToken.h"

#include <utility>

#include "platform/notify/NotificationCenter.h"

namespace orvo {

ObserverToken::ObserverToken(std::weak_ptr<NotificationCenter> center, std::uint64_t id)
    : center_(std::move(center)), id_(id) {}

// The source is left with no centre and id 0, so its destructor removes nothing.
ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : center_(std::move(other.center_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // The old registration must end before its centre and id are overwritten, or nothing could
        // remove it any more.
        release();
        center_ = std::move(other.center_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ObserverToken::~ObserverToken() {
    release();
}

void ObserverToken::release() {
    if (auto center = center_.lock()) {
        center->remove(id_);
    }
    center_.reset();
    id_ = 0;
}

}  // namespace orvo
