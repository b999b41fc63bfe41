// orvo::NavigationItem: what a controller shows in the navigation bar while it is on top of a
// navigation stack: a title, a left and a right button, the back button that the screens pushed
// above it show, and whether its own back button is hidden (the bar then offers no way back). Each
// controller owns one (ViewController::navigationItem()); the items are held strongly. Whether a
// change was animated is remembered for tests to read.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/BarButtonItem.h"

namespace orvo {

class NavigationItem {
public:
    const std::u16string& title() const { return title_; }
    void setTitle(std::u16string title) { title_ = std::move(title); }

    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false) {
        left_ = std::move(item);
        lastChangeAnimated_ = animated;
    }
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false) {
        right_ = std::move(item);
        lastChangeAnimated_ = animated;
    }
    // Shown by the screens pushed above this one instead of a button with this one's title.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item); }
    // The left button is shown beside the back button instead of in its place.
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool supplement) { supplementBack_ = supplement; }

    // Hides the back button the bar would show while this item is on top; a left button that
    // would supplement it is still shown.
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false) {
        hidesBack_ = hides;
        lastChangeAnimated_ = animated;
    }

    bool lastChangeAnimated() const { return lastChangeAnimated_; }

private:
    std::u16string title_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    std::shared_ptr<BarButtonItem> back_;
    bool supplementBack_ = false;
    bool hidesBack_ = false;
    bool lastChangeAnimated_ = false;
};

}  // namespace orvo
