/*
 * Presents and dismisses dialogs so that one transition runs at a time in the whole process. A
 * show or hide goes through run(), which either marks the transition as under way and asks the
 * parent, or queues a timer that calls run() again later. The appearance callbacks end the
 * transition, and they also swap the application's status-bar style in and out. The flag and its
 * owner are plain globals without a lock, so everything here relies on staying on the main thread.
 */
#include "sso/signin/HXMDialog.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace {

// The process-wide flight: whether a transition is under way, and which dialog started it
// (none when it was set from outside through setDialogOnFlight).
bool onFlight = false;
const HXMDialog* flightOwner = nullptr;

}  // namespace

// Pending retries are cancelled first, then the view goes, and a transition this dialog started is
// ended last; otherwise the flag would stay set and other dialogs would keep retrying.
HXMDialog::~HXMDialog() {
    for (const auto& retry : retries_) {
        retry->invalidate();
    }
    dropView();
    if (flightOwner == this) {
        setDialogOnFlight(false);
    }
}

bool HXMDialog::dialogOnFlight() {
    return onFlight;
}

// Drops the owner for either value, so a flag raised through here is not cleared by landFlight()
// or by a dialog's destructor.
void HXMDialog::setDialogOnFlight(bool flag) {
    onFlight = flag;
    flightOwner = nullptr;
}

void HXMDialog::showWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                             bool animated) {
    showWithOptions({parent, animated});
}

void HXMDialog::hideWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                             bool animated) {
    hideWithOptions({parent, animated});
}

void HXMDialog::showWithOptions(const HXMDialogOptions& options) {
    run(Step::show, options);
}

void HXMDialog::hideWithOptions(const HXMDialogOptions& options) {
    run(Step::hide, options);
}

// Needs a dialog owned by a shared_ptr, because shared_from_this() is used here and in
// retryLater(). An absent animation state counts as false.
void HXMDialog::run(Step step, const HXMDialogOptions& options) {
    if (onFlight) {
        retryLater(step, options);
        return;
    }
    auto self = std::static_pointer_cast<HXMDialog>(shared_from_this());
    const auto& parent = options.parent;
    bool animated = options.state.value_or(false);
    // Checked again on every retry, since the parent may present something else by the time the
    // flag is free.
    if (step == Step::hide && (!parent || parent->presentedViewController() != self)) {
        return;  // this dialog is not what the parent presents
    }
    // Raised before the parent is asked, so that a completion callback arriving inside that call
    // clears the flag and is not overwritten afterwards.
    takeFlight();
    bool started = parent && (step == Step::show ? parent->present(self, animated).ok()
                                                 : parent->dismiss(animated).ok());
    if (!started) {
        landFlight();  // refused: nothing will report back, so nobody may wait for it
    }
}

void HXMDialog::retryLater(Step step, const HXMDialogOptions& options) {
    std::weak_ptr<HXMDialog> weak = std::static_pointer_cast<HXMDialog>(shared_from_this());
    auto retry = orvo::Timer::make(kRetryInterval, false, [weak, step, options](orvo::Timer& t) {
        // Makes this timer invalid, which is what lets the erase below find it.
        t.invalidate();
        if (auto dialog = weak.lock()) {
            // A fired retry lets go of its options (and the parent in them) at once: the parent
            // may hold this dialog, and the dialog its retries.
            std::erase_if(dialog->retries_, [](const auto& r) { return !r->isValid(); });
            dialog->run(step, options);
        }
    });
    retries_.push_back(retry);
    orvo::RunLoop::main().addTimer(retry, orvo::RunLoop::kDefaultMode);
}

void HXMDialog::takeFlight() {
    onFlight = true;
    flightOwner = this;
}

void HXMDialog::landFlight() {
    if (flightOwner == this) {
        setDialogOnFlight(false);
    }
}

void HXMDialog::viewWillAppear(bool animated) {
    auto& application = orvo::Application::shared();
    // Read before the dialog's own style is applied; viewDidDisappear() puts this value back.
    savedStatusBarStyle_ = application.statusBarStyle();
    application.setStatusBarStyle(statusBarStyle(), animated);
    orvo::ViewController::viewWillAppear(animated);
}

void HXMDialog::viewDidAppear(bool animated) {
    orvo::ViewController::viewDidAppear(animated);
    setDialogOnFlight(false);
}

void HXMDialog::viewDidDisappear(bool animated) {
    orvo::ViewController::viewDidDisappear(animated);
    orvo::Application::shared().setStatusBarStyle(savedStatusBarStyle_, animated);
    setDialogOnFlight(false);
}

void HXMDialog::loadView() {
    orvo::Rect frame = orvo::Screen::main().applicationFrame();
    // Stretches the frame up to the top of the screen: an application frame at y 20 with height
    // 460 gives a view at y 0 with height 480.
    auto view = std::make_shared<orvo::View>(
        orvo::Rect::make(frame.minX(), 0, frame.size.width, frame.size.height + frame.minY()));
    view->setBackgroundColor(orvo::kClearColor);
    view->setAutoresizesSubviews(true);
    setView(std::move(view));
}
