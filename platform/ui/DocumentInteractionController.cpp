#include "platform/ui/DocumentInteractionController.h"

namespace orvo {

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::make(Url url) {
    return std::shared_ptr<DocumentInteractionController>(
        new DocumentInteractionController(std::move(url)));
}

bool DocumentInteractionController::presentPreview(bool animated) {
    const auto delegate = this->delegate();
    if (stack_ || !delegate || !PreviewController::canPreviewItem(*item_)) {
        return false;
    }
    const auto presenter = delegate->viewControllerForPreview(*this);
    if (!presenter) {
        return false;
    }
    auto preview = std::make_shared<PreviewController>(item_);
    std::weak_ptr<DocumentInteractionController> weakSelf = weak_from_this();
    preview->setDoneHandler([weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->dismissPreview(true);
        }
    });
    auto stack = std::make_shared<NavigationController>();
    stack->setViewControllers({preview});
    if (!presenter->present(stack, animated)) {
        return false;
    }
    stack_ = std::move(stack);
    keepAlive_ = shared_from_this();
    originView_ = delegate->viewForPreview(*this);
    originRect_ = delegate->rectForPreview(*this);
    return true;
}

bool DocumentInteractionController::dismissPreview(bool animated) {
    if (!stack_ || !stack_->presentingViewController()) {
        return false;
    }
    auto self = shared_from_this();
    return stack_->presentingViewController()->dismiss(animated, [self] { self->ended(); }).ok();
}

std::shared_ptr<PreviewController> DocumentInteractionController::previewController() const {
    return stack_ ? std::dynamic_pointer_cast<PreviewController>(stack_->rootViewController())
                  : nullptr;
}

void DocumentInteractionController::ended() {
    stack_.reset();
    auto keep = std::move(keepAlive_);
    if (const auto delegate = this->delegate()) {
        delegate->didEndPreview(*this);
    }
}

}  // namespace orvo
