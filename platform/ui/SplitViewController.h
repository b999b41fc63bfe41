// orvo::SplitViewController: a primary and a secondary controller side by side, collapsed into
// one column on a narrow screen and expanded again on a wide one.
//
// Its children have this controller as their container (ContainerLinks.h) and hear the size
// changes it hears (ViewController::transitionToSize). The width decides the columns: when the
// split view is about to appear (viewWillAppear) on a screen narrower than kRegularWidth (a
// phone, upright or turned) it collapses, and when it hears a new size
// (viewWillTransitionToSize) it collapses for a compact width and expands again for a regular
// one, before its children hear the size. One column covers the split view's whole width; two
// give the primary 320 points and the secondary the rest. collapse() asks the
// delegate whether it takes care of the secondary (collapseSecondaryOntoPrimary): YES drops it;
// NO (or no delegate) lets the split view merge: when both are navigation stacks, the
// secondary's controllers are moved onto the primary stack, else the secondary is dropped.
// expand() asks the delegate for the primary to keep (primaryForExpanding; none keeps the first
// child) and for the new secondary (separateSecondaryFromPrimary; none: a controller pushed on a
// primary navigation stack above its root moves to a new secondary navigation stack, else there
// is no secondary). Collapsing a collapsed split view or expanding an expanded one is refused
// (domain kSplitViewErrorDomain).
//
// Threads: main thread only. The delegate is held weakly.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

namespace orvo {

inline constexpr const char* kSplitViewErrorDomain = "OrvoSplitViewErrorDomain";

class SplitViewController;

class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    virtual bool collapseSecondaryOntoPrimary(SplitViewController& /*split*/,
                                              const std::shared_ptr<ViewController>& /*secondary*/,
                                              const std::shared_ptr<ViewController>& /*primary*/) {
        return false;
    }
    virtual std::shared_ptr<ViewController> primaryForExpanding(SplitViewController& /*split*/) {
        return nullptr;
    }
    virtual std::shared_ptr<ViewController> separateSecondaryFromPrimary(
        SplitViewController& /*split*/, const std::shared_ptr<ViewController>& /*primary*/) {
        return nullptr;
    }
};

class SplitViewController : public ViewController {
public:
    enum class DisplayMode { automatic, primaryHidden, allVisible, primaryOverlay };
    enum ErrorCode : std::int64_t { kAlreadyCollapsed = 1, kAlreadyExpanded = 2 };
    // The narrowest width with room for two columns: a tablet's shorter side.
    static constexpr double kRegularWidth = 768;

    SplitViewController() = default;
    ~SplitViewController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return children_;
    }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);

    DisplayMode preferredDisplayMode() const { return displayMode_; }
    void setPreferredDisplayMode(DisplayMode mode) { displayMode_ = mode; }
    // The bar item that shows or hides the primary column, for a secondary screen's navigation
    // item: a tap sets the preferred display mode to primaryHidden, or back to allVisible when
    // the primary is hidden. One per split view, made on first use; it holds the split view
    // weakly.
    const std::shared_ptr<BarButtonItem>& displayModeButtonItem();
    std::shared_ptr<SplitViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SplitViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    bool isCollapsed() const { return collapsed_; }
    [[nodiscard]] Status collapse();
    [[nodiscard]] Status expand();

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize(Size size) override;

private:
    void layOutChildren();
    // Collapses for a compact width, expands for a regular one; nothing when it already fits.
    void fitToWidth(double width);

    std::vector<std::shared_ptr<ViewController>> children_;
    DisplayMode displayMode_ = DisplayMode::automatic;
    std::shared_ptr<BarButtonItem> displayModeItem_;
    std::weak_ptr<SplitViewControllerDelegate> delegate_;
    bool collapsed_ = false;
};

}  // namespace orvo
