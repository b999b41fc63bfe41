// orvo::DocumentInteractionController: opens a preview of one file for a screen of the app. The
// delegate names the controller to present the preview from, and the view and rectangle the
// preview zooms out of and back into; it hears when the preview has ended. The annotation is the
// caller's own value (such as the row the file belongs to), kept for the delegate to read.
//
// presentPreview() presents a PreviewController (PreviewController.h) inside a navigation stack,
// modally over the delegate's controller; it answers false, changing nothing, when the file's
// type cannot be previewed, there is no delegate or controller, or the presentation is refused.
// The preview ends when the person taps its "Done" or when dismissPreview() is called: it is
// dismissed and, once gone, the delegate's didEndPreview() runs. The preview on screen keeps the
// interaction alive (not the other way round, so nothing is kept once the preview's presenter
// goes).
//
// Threads: main thread only. The delegate is held weakly.
#pragma once

#include <any>
#include <memory>

#include "platform/core/Url.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace orvo {

class DocumentInteractionController;

class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    virtual std::shared_ptr<ViewController> viewControllerForPreview(
        DocumentInteractionController&) = 0;
    virtual std::shared_ptr<View> viewForPreview(DocumentInteractionController&) { return nullptr; }
    virtual Rect rectForPreview(DocumentInteractionController&) { return {}; }
    virtual void didEndPreview(DocumentInteractionController&) {}
};

class DocumentInteractionController
    : public std::enable_shared_from_this<DocumentInteractionController> {
public:
    static std::shared_ptr<DocumentInteractionController> make(Url url);

    const Url& url() const { return item_->previewItemURL(); }
    const std::any& annotation() const { return annotation_; }
    void setAnnotation(std::any annotation) { annotation_ = std::move(annotation); }
    std::shared_ptr<DocumentInteractionControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(const std::shared_ptr<DocumentInteractionControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    [[nodiscard]] bool presentPreview(bool animated);
    // False when no preview is shown or it cannot be dismissed now.
    bool dismissPreview(bool animated);
    // The preview while it is shown, else none.
    std::shared_ptr<PreviewController> previewController() const;
    bool isPreviewing() const { return !stack_.expired(); }
    // Where the preview zoomed out of, as the delegate answered when it opened.
    const std::shared_ptr<View>& originView() const { return originView_; }
    Rect originRect() const { return originRect_; }

private:
    explicit DocumentInteractionController(Url url)
        : item_(std::make_shared<PreviewItem>(std::move(url))) {}
    void ended();

    std::shared_ptr<PreviewItem> item_;
    std::any annotation_;
    std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
    std::weak_ptr<NavigationController> stack_;  // the preview's stack, held by its presenter
    std::shared_ptr<View> originView_;
    Rect originRect_;
};

}  // namespace orvo
