/*
 * Keeps one process-wide application object that records what the app asks of the system; a reset
 * assigns a fresh object over it, so references from shared() stay valid.
 */
#include "platform/ui/Application.h"

namespace orvo {

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::setStatusBarStyle(std::int64_t style, bool animated) {
    statusBarStyle_ = style;
    lastStatusBarChangeAnimated_ = animated;
}

bool Application::openURL(const std::string& url) {
    if (url.empty()) {
        return false;
    }
    openedURLs_.push_back(url);
    return true;
}

void Application::resetForTesting() {
    *this = Application();
}

}  // namespace orvo
