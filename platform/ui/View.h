// orvo::View: a rectangle of the screen tree with its subviews, held by std::shared_ptr.
//
// A view's frame is in its superview's coordinates, its bounds in its own (origin 0, 0). A view
// holds its subviews strongly and its superview weakly; the root of a tree shown on screen is a
// Window. Views keep what a screen shows (no pixels): colours, alpha, hidden, tags, interaction,
// autoresizing settings, the accessibility "not enabled" mark. describe() (Describe.h) prints a
// tree; subclasses add their own facts through describeFacts().
//
// First responder: a window has at most one (Window::firstResponder()); a view that can become it
// overrides canBecomeFirstResponder() and the did-become / did-resign hooks. Removing a view from
// its window makes a first responder inside it resign.
//
// Threads: main thread only, like every object of this layer. No operation fails; programming
// faults (adding a view to itself or to one of its own subviews) abort.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/MotionEffect.h"

namespace orvo {

class Window;

// Which of its margins and sizes a view lets change when its superview's size changes.
enum AutoresizingMask : unsigned {
    kAutoresizingNone = 0,
    kFlexibleLeftMargin = 1 << 0,
    kFlexibleWidth = 1 << 1,
    kFlexibleRightMargin = 1 << 2,
    kFlexibleTopMargin = 1 << 3,
    kFlexibleHeight = 1 << 4,
    kFlexibleBottomMargin = 1 << 5,
};

// Kinds of element for assistive technology (accessibilityTraits()).
enum AccessibilityTrait : unsigned {
    kAccessibilityTraitNone = 0,
    kAccessibilityTraitButton = 1 << 0,
};

// The two directions of layout, for the priorities a view sets per axis.
enum class LayoutAxis { horizontal, vertical };

inline constexpr Color kClearColor{0, 0, 0, 0};
inline constexpr Color kBlackColor{0, 0, 0, 1};

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {}) : frame_(frame) {}
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    virtual ~View();

    Rect frame() const { return frame_; }
    // A new size moves and resizes the subviews by their autoresizing masks when this view
    // autoresizes its subviews.
    void setFrame(Rect frame);
    Rect bounds() const { return Rect{{0, 0}, frame_.size}; }
    Point center() const { return frame_.center(); }
    void setCenter(Point center);

    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    // This view when it has the tag, else the first descendant that has it, depth first.
    std::shared_ptr<View> viewWithTag(std::int64_t tag);

    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    // Moves `view` from its current superview (if any) to the top of this view's subviews.
    void addSubview(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    bool isDescendantOf(const View& other) const;
    // The window at the root of this view's tree, or none.
    Window* window();

    double alpha() const { return alpha_; }
    // Every change of the opacity goes through here, so a subclass can hear of it.
    virtual void setAlpha(double alpha) { alpha_ = alpha; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    // Accessibility: whether assistive technology announces the element as not enabled.
    bool isAccessibilityNotEnabled() const { return accessibilityNotEnabled_; }
    void setAccessibilityNotEnabled(bool notEnabled) { accessibilityNotEnabled_ = notEnabled; }
    // What assistive technology reads for the view, and what kind of element it says it is.
    const std::u16string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::u16string label) { accessibilityLabel_ = std::move(label); }
    unsigned accessibilityTraits() const { return accessibilityTraits_; }
    void setAccessibilityTraits(unsigned traits) { accessibilityTraits_ = traits; }
    // The colour of the view's own controls and templates; none: the superview's (tintColor()
    // answers only what was set here, effectiveTintColor() walks up the tree).
    std::optional<Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color) { tintColor_ = color; }
    std::optional<Color> effectiveTintColor() const;

    // Shown to a person: in a window, not hidden, not transparent, nor any of its superviews.
    bool isVisibleOnScreen();
    // A touch reaches it: visible, and interaction enabled here and in every superview.
    bool acceptsTouches();

    // Layout constraints held by this view (see LayoutConstraint.h, LayoutSolver.h).
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const {
        return constraints_;
    }
    void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeAllConstraints() { constraints_.clear(); }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
        translatesMask_ = translates;
    }
    // Whether the view needs constraint-based layout; the default says no.
    virtual bool requiresConstraintBasedLayout() const { return false; }
    // How strongly the view resists being made smaller than its content along the axis (1000
    // is required); 750 unless set. Kept for the layout of the device screen.
    float contentCompressionResistancePriority(LayoutAxis axis) const {
        return compressionResistance_[axis == LayoutAxis::vertical ? 1 : 0];
    }
    void setContentCompressionResistancePriority(float priority, LayoutAxis axis) {
        compressionResistance_[axis == LayoutAxis::vertical ? 1 : 0] = priority;
    }
    // Places the views that this view's constraints place.
    void layoutIfNeeded();

    // Motion effects: how the view moves with the device's tilt (MotionEffect.h).
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const {
        return motionEffects_;
    }
    void addMotionEffect(std::shared_ptr<MotionEffect> effect);
    // Where the view shows its centre for the current tilt: the centre moved by its effects.
    Point presentedCenter() const { return presentedCenter_.value_or(center()); }
    void applyTilt(double horizontal, double vertical);

    virtual bool canBecomeFirstResponder() const { return false; }
    bool isFirstResponder();
    // False when the view cannot become first responder now (not in a window, or refused).
    bool becomeFirstResponder();
    // Gives up the focus if this view has it; false when it keeps it.
    bool resignFirstResponder();

    // The class name and the facts that describe() prints after the frame.
    virtual std::string className() const { return "View"; }
    virtual void describeFacts(std::vector<std::string>& facts) const;

protected:
    friend class Window;
    // Hooks of the first-responder change; the default accepts.
    virtual bool willBecomeFirstResponder() { return true; }
    virtual void didBecomeFirstResponder() {}
    virtual bool willResignFirstResponder() { return true; }
    virtual void didResignFirstResponder() {}
    virtual void didMoveToWindow() {}
    // After addSubview() put `subview` into this view (also when it was there and moved to the
    // front), and before removeFromSuperview() takes it out (its superview is still this view).
    virtual void didAddSubview(View& /*subview*/) {}
    virtual void willRemoveSubview(View& /*subview*/) {}

private:
    void notifyMovedToWindow();
    void resizeSubviews(Size old);

    Rect frame_;
    std::int64_t tag_ = 0;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    bool userInteractionEnabled_ = true;
    bool autoresizesSubviews_ = true;
    unsigned autoresizingMask_ = kAutoresizingNone;
    bool accessibilityNotEnabled_ = false;
    std::u16string accessibilityLabel_;
    unsigned accessibilityTraits_ = kAccessibilityTraitNone;
    std::optional<Color> tintColor_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    bool translatesMask_ = true;
    float compressionResistance_[2] = {750, 750};
    std::vector<std::shared_ptr<MotionEffect>> motionEffects_;
    std::optional<Point> presentedCenter_;
};

}  // namespace orvo
