/*
 * Posts the system's notifications on the default centre and defines the exported C symbol.
 */
#include "platform/ui/AppNotifications.h"

#include "platform/notify/NotificationCenter.h"

extern "C" {
// Points at the same constant the C++ side uses, so both names give the same text.
const char* const OrvoApplicationDidEnterBackgroundNotification =
    orvo::kApplicationDidEnterBackgroundNotification;
}

namespace orvo {

void postMemoryWarning() {
    NotificationCenter::defaultCenter()->post(kApplicationDidReceiveMemoryWarningNotification);
}

void postContentSizeCategoryChange(const char* category) {
    // No sender is given; the category travels in the user info.
    NotificationCenter::defaultCenter()->post(kContentSizeCategoryDidChangeNotification, nullptr,
                                              Dictionary{{"category", Value(category)}});
}

}  // namespace orvo
