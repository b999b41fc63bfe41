/*
 * Opens and closes a file's preview, with the weak stack_ as the record of whether one is open.
 * presentPreview() sets it once the presentation is accepted, and dismissPreview() finds the
 * presenter through it. "Done" goes through dismissPreview() too, so both ways of closing finish
 * in ended().
 */
#include "platform/ui/DocumentInteractionController.h"

namespace orvo {

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::make(Url url) {
    return std::shared_ptr<DocumentInteractionController>(
        new DocumentInteractionController(std::move(url)));
}

bool DocumentInteractionController::presentPreview(bool animated) {
    const auto delegate = this->delegate();
    if (isPreviewing() || !delegate || !PreviewController::canPreviewItem(*item_)) {
        return false;
    }
    const auto presenter = delegate->viewControllerForPreview(*this);
    if (!presenter) {
        return false;
    }
    auto preview = std::make_shared<PreviewController>(item_);
    auto self = shared_from_this();
    // The strong self keeps this object alive as long as the preview holds the handler; stack_ is
    // weak, so no cycle arises.
    preview->setDoneHandler([self] { self->dismissPreview(true); });
    auto stack = std::make_shared<NavigationController>();
    stack->setViewControllers({preview});
    if (!presenter->present(stack, animated)) {
        return false;
    }
    stack_ = stack;
    originView_ = delegate->viewForPreview(*this);
    originRect_ = delegate->rectForPreview(*this);
    return true;
}

bool DocumentInteractionController::dismissPreview(bool animated) {
    const auto stack = stack_.lock();
    const auto presenter = stack ? stack->presentingViewController() : nullptr;
    if (!presenter) {
        return false;
    }
    auto self = shared_from_this();
    return presenter->dismiss(animated, [self] { self->ended(); }).ok();
}

std::shared_ptr<PreviewController> DocumentInteractionController::previewController() const {
    const auto stack = stack_.lock();
    return stack ? std::dynamic_pointer_cast<PreviewController>(stack->rootViewController())
                 : nullptr;
}

void DocumentInteractionController::ended() {
    // Cleared before the delegate hears of it, so isPreviewing() is already false inside
    // didEndPreview() and does not stop a new preview opened from there.
    stack_.reset();
    if (const auto delegate = this->delegate()) {
        delegate->didEndPreview(*this);
    }
}

}  // namespace orvo
