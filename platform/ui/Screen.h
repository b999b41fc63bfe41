// orvo::Screen: the device's main screen: its bounds, the application frame (the bounds less the
// status bar) and its scale. The default is a 320 x 480 point phone screen at scale 2; a test
// sets another with setForTesting() and puts the default back with resetForTesting().
//
// setSize() with a new size resizes the application's key window, and each of its subviews that
// covered the whole window, to the new bounds; then the window's root controller hears the change
// (ViewController::transitionToSize). The same size again changes nothing. The test setters tell
// no one.
//
// Threads: main thread only.
#pragma once

#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"

namespace orvo {

class Screen {
public:
    static constexpr double kStatusBarHeight = 20;

    static Screen& main();

    Rect bounds() const { return bounds_; }
    // The bounds less the status bar's height at the top.
    Rect applicationFrame() const;
    double scale() const { return scale_; }

    // The device screen sets the size of the device it shows, and swaps the sides when the
    // interface turns between portrait and landscape.
    void setSize(Size size);
    // Swaps the sides (setSize) when the bounds are not yet of the orientation's shape, portrait
    // (taller than wide; also for an unknown orientation) or landscape.
    void turnTo(Orientation orientation);

    void setForTesting(Size size, double scale);
    void resetForTesting();

private:
    Screen() = default;

    Rect bounds_ = Rect::make(0, 0, 320, 480);
    double scale_ = 2;
};

}  // namespace orvo
