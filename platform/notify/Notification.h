// orvo::Notification: what a notification centre hands to its observers.
//
// `object` is the sender (may be null); observers that asked for a sender are matched on this
// pointer. A plain value, shared read-only between the observers of one post.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Value.h"

namespace orvo {

struct Notification {
    std::string name;
    std::shared_ptr<void> object;
    Dictionary userInfo;
};

}  // namespace orvo
