// QVKAppImage: the app's own images, PNG files of the main bundle looked up by name ("paperclip"
// is "paperclip.png"), as they are or as templates (drawn in the tint colour of the view that
// shows them). A missing or unreadable file gives no image, and the view shows none.
// Threads: any thread.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/Image.h"

class QVKAppImage {
public:
    QVKAppImage() = delete;

    static std::shared_ptr<orvo::Image> named(std::string_view name);
    static std::shared_ptr<orvo::Image> templateNamed(std::string_view name);
};
