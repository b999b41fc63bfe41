/*
 * Connects a tree of views with the controllers shown in it and with the one view that has the
 * focus. A change of focus asks the views first, then moves the weak reference, then tells the
 * views, and announces the keyboard last. makeFirstResponder() and resignFirstResponder() share
 * resign() for giving the focus up.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace orvo {

Window::Window(Rect frame) : View(frame) {}

std::shared_ptr<Window> Window::make() {
    return std::make_shared<Window>(Screen::main().bounds());
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (root_ && root_->isViewLoaded()) {
        root_->view()->removeFromSuperview();
    }
    root_ = std::move(controller);
    if (root_) {
        const auto& view = root_->view();
        view->setFrame(bounds());
        addSubview(view);
    }
}

std::shared_ptr<ViewController> Window::topmostViewController() const {
    auto top = root_;
    while (top && top->presentedViewController()) {
        top = top->presentedViewController();
    }
    return top;
}

void Window::makeKeyAndVisible() {
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow().get() == this;
}

bool Window::isKeyboardVisible() const {
    auto responder = firstResponder();
    return responder != nullptr;
}

bool Window::makeFirstResponder(View& view) {
    auto current = firstResponder();
    if (current.get() == &view) {
        return true;
    }
    // The new view is asked before the current one resigns, so its refusal leaves the focus where
    // it was.
    if (!view.willBecomeFirstResponder()) {
        return false;
    }
    if (current && !resign(*current, false)) {
        return false;
    }
    firstResponder_ = view.weak_from_this();
    view.didBecomeFirstResponder();
    // Moving from one field to another announces neither a hide nor a show, because the keyboard
    // stays up.
    if (!current) {
        Keyboard::didShow();
    }
    return true;
}

bool Window::resignFirstResponder(View& view) {
    return resign(view, true);
}

bool Window::resign(View& view, bool keyboardGoesDown) {
    if (firstResponder().get() != &view || !view.willResignFirstResponder()) {
        return false;
    }
    // Cleared before the callback, so a view that asks there finds no first responder.
    firstResponder_.reset();
    view.didResignFirstResponder();
    if (keyboardGoesDown) {
        Keyboard::didHide();
    }
    return true;
}

}  // namespace orvo
