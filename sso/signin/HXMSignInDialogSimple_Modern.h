// HXMSignInDialogSimple_Modern: the simple sign-in dialog on a modern system: logo (tag 1024),
// account field, password field and the buttons container (tag 1025) stacked by visual-format
// constraints with the device kind's metrics and centred horizontally, over a background view
// that overhangs the view by the parallax margins h (20 points) and v (screen height ÷ width × h)
// and moves with the device's tilt. Threads: main thread only.
#pragma once

#include <memory>

#include "platform/ui/VisualFormat.h"
#include "sso/signin/HXMSignInDialogSimple.h"

class HXMSignInDialogSimple_Modern : public HXMSignInDialogSimple {
public:
    static constexpr std::int64_t kImageViewTag = 1024;
    static constexpr std::int64_t kButtonsContainerTag = 1025;

    HXMSignInDialogSimple_Modern() { setupParallaxParameters(); }

    double backgroundHorizontalParallaxValue() const { return horizontalParallax_; }
    double backgroundVerticalParallaxValue() const { return verticalParallax_; }
    void setupParallaxParameters();
    void setBackgroundColor(std::optional<orvo::Color> color) override;
    void setupBackgroundViewIfNeeded();
    void setParallaxEffectForView(const std::shared_ptr<orvo::View>& view);
    void centerHorizontallyView(const std::shared_ptr<orvo::View>& view,
                                const std::shared_ptr<orvo::View>& relativeTo);
    std::shared_ptr<orvo::View> imageView();
    std::shared_ptr<orvo::View> buttonsContainerView();
    static orvo::LayoutMetrics metrics();
    void updateViewConstraints();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void addFormat(std::string_view format, const orvo::LayoutMetrics& metrics,
                   const orvo::LayoutViews& views);

    double horizontalParallax_ = 20;
    double verticalParallax_ = 0;
};
