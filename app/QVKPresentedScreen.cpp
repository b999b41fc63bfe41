/*
 * Walks from the screen up its chain of containers and stops at the first one with a presenter, so
 * the innermost presentation is the one dismissed.
 */
#include "app/QVKPresentedScreen.h"

#include "platform/ui/ContainerLinks.h"

std::shared_ptr<orvo::ViewController> QVKPresentedScreen::presenterOf(
    const orvo::ViewController& screen) {
    std::shared_ptr<orvo::ViewController> presenter = screen.presentingViewController();
    for (auto at = orvo::ContainerLinks::parentOf(screen); !presenter && at;
         at = orvo::ContainerLinks::parentOf(*at)) {
        presenter = at->presentingViewController();
    }
    return presenter;
}

bool QVKPresentedScreen::dismiss(const orvo::ViewController& screen, bool animated,
                                 std::function<void()> completion) {
    const auto presenter = presenterOf(screen);
    // Without a presenter the completion is dropped and never called.
    return presenter && presenter->dismiss(animated, std::move(completion)).ok();
}
