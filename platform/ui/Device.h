// orvo::Device: what the device says of its kind and posture: the interface idiom (phone or tablet;
// "unspecified" when it reports none) and the orientation. Defaults: phone, portrait. A test sets
// them with the setters and resetForTesting() puts the defaults back; the rotate() driver
// (TestDrivers.h) turns the device as a person would.
//
// Threads: main thread only.
#pragma once

namespace orvo {

enum class InterfaceIdiom { unspecified = -1, phone = 0, pad = 1 };

enum class Orientation {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 3,
    landscapeRight = 4,
};

class Device {
public:
    // Posted on the process-wide centre (object: none) when the orientation changes.
    static constexpr const char* kOrientationDidChangeNotification =
        "DeviceOrientationDidChangeNotification";

    static Device& current();

    InterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(InterfaceIdiom idiom) { idiom_ = idiom; }
    Orientation orientation() const { return orientation_; }
    void setOrientation(Orientation orientation) { orientation_ = orientation; }

    void resetForTesting();

private:
    Device() = default;

    InterfaceIdiom idiom_ = InterfaceIdiom::phone;
    Orientation orientation_ = Orientation::portrait;
};

}  // namespace orvo
