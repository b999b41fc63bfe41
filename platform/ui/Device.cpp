/*
 * Holds the one process-wide device, which a reset overwrites with defaults.
 */
#include "platform/ui/Device.h"

namespace orvo {

Device& Device::current() {
    static Device device;
    return device;
}

void Device::resetForTesting() {
    *this = Device();
}

}  // namespace orvo
