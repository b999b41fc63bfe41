// orvo::ContainerLinks: which container controller (a navigation stack, a split view) holds a
// child controller. Containers record their children here; parentOf() answers the container, or
// null when the child is in none or its container is gone. The links are weak both ways.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/ui/ViewController.h"

namespace orvo {

class ContainerLinks {
public:
    static void setParent(const ViewController& child,
                          const std::shared_ptr<ViewController>& parent);
    static void clearParent(const ViewController& child);
    static std::shared_ptr<ViewController> parentOf(const ViewController& child);
};

}  // namespace orvo
