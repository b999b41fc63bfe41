// orvo::ViewPresenting: a view controller of the app that can present another one modally.
//
// What a remote view's host needs of the app's screen: present a view controller over it and
// dismiss what it presents, animated or not. Callers call both on the main queue. Held by
// std::shared_ptr or std::weak_ptr by whoever presents.
#pragma once

#include <memory>

#include "platform/remoteview/RemoteViewController.h"

namespace orvo {

class ViewPresenting {
public:
    virtual ~ViewPresenting() = default;

    virtual void presentViewController(std::shared_ptr<RemoteViewController> controller,
                                       bool animated) = 0;
    virtual void dismissViewController(bool animated) = 0;
};

}  // namespace orvo
