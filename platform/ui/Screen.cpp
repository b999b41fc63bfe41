#include "platform/ui/Screen.h"

namespace orvo {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::applicationFrame() const {
    return Rect::make(0, kStatusBarHeight, bounds_.size.width,
                      bounds_.size.height - kStatusBarHeight);
}

void Screen::setForTesting(Size size, double scale) {
    bounds_ = Rect{{0, 0}, size};
    scale_ = scale;
}

void Screen::resetForTesting() {
    *this = Screen();
}

}  // namespace orvo
