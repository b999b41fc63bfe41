/*
 * Keeps the tree of views and carries changes through it. Ownership runs down through subviews_,
 * while superview_ is a plain back pointer that addSubview(), removeFromSuperview() and the
 * destructor keep in step with it. Size changes, tilt and window changes travel down by recursion;
 * tint, visibility and touch questions are answered by walking up to the root. Focus is held by
 * the Window at the root, so the responder methods look it up and ask it.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/LayoutSolver.h"
#include "platform/ui/Window.h"

namespace orvo {

View::~View() {
    for (const auto& subview : subviews_) {
        subview->superview_ = nullptr;  // a subview kept elsewhere outlives its superview
    }
}

// The new frame is stored before the subviews are resized, because resizeSubviews() takes the new
// size from frame_ and gets only the old one as an argument. A change of origin alone leaves the
// subviews as they are, since their frames are relative to this view.
void View::setFrame(Rect frame) {
    Size old = frame_.size;
    frame_ = frame;
    if (autoresizesSubviews_ && !(old == frame.size)) {
        resizeSubviews(old);
    }
}

namespace {

// Shares `delta` among the flexible parts of one axis, in proportion to their sizes (equally
// when they are all 0).
void flex(double delta, double& lead, double& size, double& trail, bool fLead, bool fSize,
          bool fTrail) {
    // Example: a superview grows from 100 to 140, and a subview has left 20, width 60, right 20
    // with width and right margin flexible. The total is 80 and delta 40, so the width gains 30
    // and the right margin 10, giving 20 + 90 + 30 = 140.
    double total = (fLead ? lead : 0) + (fSize ? size : 0) + (fTrail ? trail : 0);
    int count = int(fLead) + int(fSize) + int(fTrail);
    if (count == 0) {
        return;
    }
    auto share = [&](bool flexible, double part) {
        if (!flexible) {
            return 0.0;
        }
        // A total of 0 or less, as when a part is negative because the subview overhangs, cannot
        // serve as a divisor, so the parts share equally.
        return total > 0 ? delta * part / total : delta / count;
    };
    double dLead = share(fLead, lead);
    double dSize = share(fSize, size);
    double dTrail = share(fTrail, trail);
    lead += dLead;
    size += dSize;
    trail += dTrail;
}

}  // namespace

void View::resizeSubviews(Size old) {
    for (const auto& subview : subviews_) {
        unsigned mask = subview->autoresizingMask_;
        if (mask == kAutoresizingNone) {
            continue;
        }
        Rect f = subview->frame_;
        // The far margins are measured against the old size; against the new one they would
        // already contain the change that flex() is about to share out.
        double left = f.minX(), width = f.size.width, right = old.width - f.maxX();
        double top = f.minY(), height = f.size.height, bottom = old.height - f.maxY();
        flex(frame_.size.width - old.width, left, width, right, mask & kFlexibleLeftMargin,
             mask & kFlexibleWidth, mask & kFlexibleRightMargin);
        flex(frame_.size.height - old.height, top, height, bottom, mask & kFlexibleTopMargin,
             mask & kFlexibleHeight, mask & kFlexibleBottomMargin);
        // Going through setFrame() carries the change on to the subview's own subviews when its
        // size changed.
        subview->setFrame(Rect::make(left, top, width, height));
    }
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
    constraints_.push_back(std::move(constraint));
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    constraints_.insert(constraints_.end(), constraints.begin(), constraints.end());
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
    // Compares pointers and removes every entry for the same constraint; one that is not held is
    // ignored.
    std::erase(constraints_, constraint);
}

void View::layoutIfNeeded() {
    solveLayout(*this);
}

void View::addMotionEffect(std::shared_ptr<MotionEffect> effect) {
    motionEffects_.push_back(std::move(effect));
}

void View::applyTilt(double horizontal, double vertical) {
    if (!motionEffects_.empty()) {
        Point offset;
        for (const auto& effect : motionEffects_) {
            effect->addOffset(horizontal, vertical, offset);
        }
        // Starts from the real centre on each call, so successive tilts replace each other instead
        // of adding up. A view without effects is left alone here, but its subviews still hear the
        // tilt.
        Point c = center();
        presentedCenter_ = Point{c.x + offset.x, c.y + offset.y};
    }
    for (const auto& subview : subviews_) {
        subview->applyTilt(horizontal, vertical);
    }
}

void View::setCenter(Point center) {
    // Moves only the origin, so the size stays and no subview is resized.
    frame_.origin = {center.x - frame_.size.width / 2, center.y - frame_.size.height / 2};
}

std::shared_ptr<View> View::viewWithTag(std::int64_t tag) {
    // Tags start at 0, so a search for 0 finds the first view whose tag was left unset, often this
    // one.
    if (tag_ == tag) {
        return shared_from_this();
    }
    for (const auto& subview : subviews_) {
        if (auto found = subview->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    // isDescendantOf() walks up from this view, so the test catches an ancestor being put under
    // its own descendant, which would make a cycle and leave the upward walks without an end.
    if (!view || view.get() == this || isDescendantOf(*view)) {
        std::fprintf(stderr, "View::addSubview: a view cannot contain itself\n");
        std::abort();
    }
    std::shared_ptr<View> keep = view;  // removal would release the last reference
    // A view already here changes neither superview nor window, so it is only reordered and the
    // hook called.
    if (keep->superview_ == this) {
        bringSubviewToFront(keep);
        didAddSubview(*keep);
        return;
    }
    Window* before = keep->window();
    keep->removeFromSuperview();
    subviews_.push_back(keep);
    keep->superview_ = this;
    if (keep->window() != before) {
        keep->notifyMovedToWindow();
    }
    didAddSubview(*keep);
}

void View::removeFromSuperview() {
    if (!superview_) {
        return;
    }
    if (Window* window = this->window()) {
        // The focus is given up while the view is still in the tree; once it is detached, window()
        // could no longer find the window that holds the focus.
        auto responder = window->firstResponder();
        if (responder && responder->isDescendantOf(*this)) {
            window->resignFirstResponder(*responder);
        }
    }
    // The erase below may drop the last other reference to this view, and the members are still
    // used after it.
    std::shared_ptr<View> keep = shared_from_this();
    superview_->willRemoveSubview(*this);
    if (!superview_) {
        return;  // the hook took it out already
    }
    auto& siblings = superview_->subviews_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), keep));
    // Cleared before the notification, so that didMoveToWindow() finds the view already outside
    // the window.
    superview_ = nullptr;
    keep->notifyMovedToWindow();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it != subviews_.end()) {
        // The last subview is the front one: with a, b, c, bringing a to the front gives b, c, a.
        std::rotate(it, it + 1, subviews_.end());
    }
}

// A view counts as its own descendant. removeFromSuperview() relies on this when the removed view
// itself has the focus.
bool View::isDescendantOf(const View& other) const {
    for (const View* view = this; view; view = view->superview_) {
        if (view == &other) {
            return true;
        }
    }
    return false;
}

Window* View::window() {
    View* root = this;
    while (root->superview_) {
        root = root->superview_;
    }
    // Null when the tree's root is an ordinary view, that is, when the tree is not attached to a
    // window.
    return dynamic_cast<Window*>(root);
}

std::optional<Color> View::effectiveTintColor() const {
    for (const View* view = this; view; view = view->superview_) {
        if (view->tintColor_) {
            return view->tintColor_;
        }
    }
    return std::nullopt;
}

bool View::isVisibleOnScreen() {
    if (!window()) {
        return false;
    }
    for (const View* view = this; view; view = view->superview_) {
        // Each alpha is tested alone and they are not multiplied: two nested views at 0.1 each
        // still count as visible.
        if (view->hidden_ || view->alpha_ <= 0.01) {
            return false;
        }
    }
    return true;
}

bool View::acceptsTouches() {
    if (!isVisibleOnScreen()) {
        return false;
    }
    for (const View* view = this; view; view = view->superview_) {
        if (!view->userInteractionEnabled_) {
            return false;
        }
    }
    return true;
}

bool View::isFirstResponder() {
    Window* window = this->window();
    return window && window->firstResponder().get() == this;
}

bool View::becomeFirstResponder() {
    Window* window = this->window();
    return window && canBecomeFirstResponder() && window->makeFirstResponder(*this);
}

bool View::resignFirstResponder() {
    Window* window = this->window();
    if (!window || window->firstResponder().get() != this) {
        // Not having the focus counts as success, as there is nothing to give up.
        return true;
    }
    return window->resignFirstResponder(*this);
}

// Reports only what differs from the defaults, so an untouched view adds no facts.
void View::describeFacts(std::vector<std::string>& facts) const {
    if (tag_ != 0) {
        facts.push_back("tag=" + std::to_string(tag_));
    }
    if (hidden_) {
        facts.push_back("hidden");
    }
    if (alpha_ != 1) {
        char alpha[32];
        std::snprintf(alpha, sizeof alpha, "alpha=%g", alpha_);
        facts.push_back(alpha);
    }
    if (!userInteractionEnabled_) {
        facts.push_back("no-touch");
    }
    if (accessibilityNotEnabled_) {
        facts.push_back("a11y-not-enabled");
    }
}

void View::notifyMovedToWindow() {
    // The superview hears of the change before its subviews, and its hook runs before the loop
    // starts. A subview's hook must not add or remove siblings, since the loop is then iterating
    // over them.
    didMoveToWindow();
    for (const auto& subview : subviews_) {
        subview->notifyMovedToWindow();
    }
}

}  // namespace orvo
