// orvo::Segue and orvo::SegueHandler: a named transition of a layout resource (Storyboard.h) as
// the controllers taking part see it, and what a controller answers about transitions.
//
// A controller that derives from SegueHandler is asked prepareForSegue() before a transition it
// starts is carried out (the destination is made and configured from the layout, not yet shown),
// and, while an unwind looks for its target among a source's ancestors,
// canPerformUnwindAction(); the first ancestor answering YES gets performUnwindAction() and then
// dismisses what it presents. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace orvo {

struct Segue {
    enum class Kind { modal, push, showDetail, unwind };

    std::string identifier;
    Kind kind = Kind::modal;
    std::shared_ptr<ViewController> source;
    std::shared_ptr<ViewController> destination;  // for an unwind: the target ancestor
    std::shared_ptr<void> sender;
    std::string action;  // an unwind's action, e.g. "unwindLoginFlow:"
};

class SegueHandler {
public:
    virtual ~SegueHandler() = default;
    virtual void prepareForSegue(const Segue& /*segue*/) {}
    virtual bool canPerformUnwindAction(const std::string& /*action*/) const { return false; }
    virtual void performUnwindAction(const std::string& /*action*/, const Segue& /*segue*/) {}
};

}  // namespace orvo
