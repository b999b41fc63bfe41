/*
 * Maps a child's address to a weak reference to its container. The address serves only as a key
 * and is not dereferenced here.
 */
#include "platform/ui/ContainerLinks.h"

#include <map>

namespace orvo {
namespace {

std::map<const ViewController*, std::weak_ptr<ViewController>>& links() {
    static auto* map = new std::map<const ViewController*, std::weak_ptr<ViewController>>();
    return *map;
}

}  // namespace

void ContainerLinks::setParent(const ViewController& child,
                               const std::shared_ptr<ViewController>& parent) {
    // Each new link first sweeps out entries whose container is gone, so they do not pile up.
    std::erase_if(links(), [](const auto& entry) { return entry.second.expired(); });
    links()[&child] = parent;
}

void ContainerLinks::clearParent(const ViewController& child) {
    links().erase(&child);
}

std::shared_ptr<ViewController> ContainerLinks::parentOf(const ViewController& child) {
    const auto found = links().find(&child);
    // lock() also yields null when the container has been destroyed but its entry has not been
    // swept yet.
    return found == links().end() ? nullptr : found->second.lock();
}

}  // namespace orvo
