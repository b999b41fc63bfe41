// orvo::Window: the root of a tree of views on the screen, with its root view controller and its
// first responder (at most one view per window).
//
// makeKeyAndVisible() makes it the application's key window: the window that typing and the
// return key go to (see TestDrivers.h). The window holds its root view controller and the views
// of the controllers presented in it; it holds its first responder weakly.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace orvo {

class ViewController;

class Window : public View {
public:
    explicit Window(Rect frame);
    // A window over the main screen's bounds.
    static std::shared_ptr<Window> make();

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    // Installs the controller's view as the window's first subview, over the whole window.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // The root controller, or the last controller of the chain that it presents.
    std::shared_ptr<ViewController> topmostViewController() const;
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
    // The keyboard is up while a view that takes text input is first responder; its coming and
    // going is announced (Keyboard.h).
    bool isKeyboardVisible() const;

    std::string className() const override { return "Window"; }

private:
    friend class View;
    bool makeFirstResponder(View& view);
    bool resignFirstResponder(View& view);
    // Resigns; the keyboard goes down unless another responder follows at once.
    bool resign(View& view, bool keyboardGoesDown);

    std::shared_ptr<ViewController> root_;
    std::weak_ptr<View> firstResponder_;
};

}  // namespace orvo
