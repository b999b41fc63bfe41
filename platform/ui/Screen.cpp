/*
 * Holds the one screen's geometry and passes size changes on. turnTo() swaps the sides through
 * setSize(), which updates the stored bounds, then the key window and its full-size subviews, and
 * last the root controller, so each later stage sees the new size.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orvo {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::applicationFrame() const {
    return Rect::make(0, kStatusBarHeight, bounds_.size.width,
                      bounds_.size.height - kStatusBarHeight);
}

void Screen::setSize(Size size) {
    if (size == bounds_.size) {
        return;
    }
    bounds_ = Rect{{0, 0}, size};
    auto window = Application::shared().keyWindow();
    if (!window) {
        return;
    }
    // Taken before the window is resized, since subviews that filled it are recognised by this old
    // rectangle.
    const Rect old = window->bounds();
    window->setFrame(bounds_);
    const auto subviews = window->subviews();
    for (const auto& subview : subviews) {
        if (subview->frame() == old) {
            subview->setFrame(window->bounds());
        }
    }
    if (auto root = window->rootViewController()) {
        root->transitionToSize(size);
    }
}

void Screen::turnTo(Orientation orientation) {
    const bool landscape =
        orientation == Orientation::landscapeLeft || orientation == Orientation::landscapeRight;
    const Size size = bounds_.size;
    // Turning 320 x 480 to landscape gives 480 x 320; asking for landscape again does nothing. A
    // square counts as portrait here.
    if ((size.width > size.height) != landscape) {
        setSize(Size{size.height, size.width});
    }
}

void Screen::setForTesting(Size size, double scale) {
    bounds_ = Rect{{0, 0}, size};
    scale_ = scale;
}

void Screen::resetForTesting() {
    *this = Screen();
}

}  // namespace orvo
