// HXMSignInDialogProtocol: what every sign-in dialog offers the flow controller: show and hide
// on a parent, the delegate (held weakly) and the request, and the password as typed.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/ui/ViewController.h"
#include "platform/ui/WipedText.h"

class HXMExternalAuthenticationRequestImpl;
class HXMSignInDialogDelegate;

class HXMSignInDialogProtocol {
public:
    virtual ~HXMSignInDialogProtocol() = default;

    virtual void showWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                              bool animated) = 0;
    virtual void hideWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                              bool animated) = 0;
    virtual std::shared_ptr<HXMSignInDialogDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<HXMSignInDialogDelegate>& delegate) = 0;
    virtual std::shared_ptr<HXMExternalAuthenticationRequestImpl> request() const = 0;
    virtual void setRequest(std::shared_ptr<HXMExternalAuthenticationRequestImpl> request) = 0;
    virtual orvo::WipedText passwordString() = 0;
};
