/*
 * Defined out of line because Clock.h itself includes Date.h.
 */
#include "platform/core/Date.h"

#include "platform/core/Clock.h"

namespace orvo {

Date Date::now() {
    return Clock::wall();
}

}  // namespace orvo
