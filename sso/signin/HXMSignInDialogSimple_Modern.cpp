/*
 * Builds the dialog from views whose positions are left to constraints. loadView() asks for the
 * background first, then creates the logo, fields and buttons and tags the logo and the container;
 * viewDidLoad() calls updateViewConstraints(), which finds those two again by tag and rebuilds the
 * constraint set on the root view. The two parallax margins are shared state: they size the
 * background's overhang, bound its tilt movement and return, negated, as metrics in its
 * constraints, so all three uses must agree.
 */
#include "sso/signin/HXMSignInDialogSimple_Modern.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/MotionEffect.h"
#include "platform/ui/Screen.h"
#include "sso/signin/HXMSignInDialogSimpleModernContainerView.h"

// The vertical margin follows the screen's proportions: a 320 × 480 screen gives 480 / 320 × 20 =
// 30 points.
void HXMSignInDialogSimple_Modern::setupParallaxParameters() {
    horizontalParallax_ = 20;
    orvo::Size screen = orvo::Screen::main().bounds().size;
    verticalParallax_ = screen.height / screen.width * horizontalParallax_;
}

void HXMSignInDialogSimple_Modern::setBackgroundColor(std::optional<orvo::Color> color) {
    if (color == backgroundColor()) {
        return;
    }
    // The colour is stored first because setupBackgroundViewIfNeeded() reads it back through
    // backgroundColor(). Before the view is loaded no background view is made, so the stored value
    // is all that changes and a later setup picks it up.
    HXMSignInDialogSimple::setBackgroundColor(color);
    setupBackgroundViewIfNeeded();
    if (backgroudView_) {
        backgroudView_->setBackgroundColor(color);
    }
}

void HXMSignInDialogSimple_Modern::setupBackgroundViewIfNeeded() {
    if (!isViewLoaded() || backgroudView_) {
        return;
    }
    setupParallaxParameters();
    orvo::Rect frame = view()->frame();
    // The frame grows by the margin on both sides of each axis: a 320 × 480 view at the origin
    // with margins 20 and 30 gives origin (-20, -30) and size 360 × 540.
    backgroudView_ = std::make_shared<orvo::View>(orvo::Rect::make(
        frame.minX() - horizontalParallax_, frame.minY() - verticalParallax_,
        frame.size.width + 2 * horizontalParallax_, frame.size.height + 2 * verticalParallax_));
    backgroudView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(backgroudView_);
    backgroudView_->setBackgroundColor(backgroundColor().value_or(orvo::Color{1, 1, 1, 1}));
    setParallaxEffectForView(backgroudView_);
}

void HXMSignInDialogSimple_Modern::setParallaxEffectForView(
    const std::shared_ptr<orvo::View>& target) {
    if (!target) {
        return;
    }
    using Effect = orvo::InterpolatingMotionEffect;
    // Each offset runs from one margin to its negative, so the background shifts at most as far as
    // it overhangs and its edges stay outside the view. The vertical range is given in the
    // opposite order, from plus to minus.
    auto horizontal = std::make_shared<Effect>("center.x", Effect::Axis::horizontalTilt,
                                               -horizontalParallax_, horizontalParallax_);
    auto vertical = std::make_shared<Effect>("center.y", Effect::Axis::verticalTilt,
                                             verticalParallax_, -verticalParallax_);
    target->addMotionEffect(std::make_shared<orvo::MotionEffectGroup>(
        std::vector<std::shared_ptr<orvo::MotionEffect>>{horizontal, vertical}));
}

void HXMSignInDialogSimple_Modern::centerHorizontallyView(
    const std::shared_ptr<orvo::View>& target, const std::shared_ptr<orvo::View>& relativeTo) {
    if (target && relativeTo) {
        // The constraint is held by relativeTo, which must contain the target;
        // updateViewConstraints() passes the root, so its removeAllConstraints() drops these as
        // well.
        relativeTo->addConstraint(
            orvo::LayoutConstraint::make(target, orvo::LayoutAttribute::centerX, relativeTo,
                                         orvo::LayoutAttribute::centerX, 1.0, 0));
    }
}

std::shared_ptr<orvo::View> HXMSignInDialogSimple_Modern::imageView() {
    return view()->viewWithTag(kImageViewTag);
}

std::shared_ptr<orvo::View> HXMSignInDialogSimple_Modern::buttonsContainerView() {
    return view()->viewWithTag(kButtonsContainerTag);
}

orvo::LayoutMetrics HXMSignInDialogSimple_Modern::metrics() {
    bool tablet = isTablet();
    return {{"BUTTONS_CONTAINER_WIDTH", tablet ? 222 : 171},
            {"BUTTON_HEIGHT", tablet ? 38 : 30},
            {"BUTTON_WIDTH", tablet ? 101 : 78},
            {"BUTTONS_VERTICAL_SPACING", tablet ? 34 : 25},
            {"TEXT_FIELD_HEIGHT", tablet ? 43 : 33},
            {"TEXT_FIELD_WIDTH", tablet ? 348 : 280}};
}

void HXMSignInDialogSimple_Modern::loadView() {
    HXMSignInDialogSimple::loadView();
    setupBackgroundViewIfNeeded();
    auto& root = view();
    auto logoImage = logo();
    if (!logoImage) {
        logoImage = imageNamed(isTablet() ? "tolvane_Tessily.png" : "tolvane.png");
    }
    auto logoView = std::make_shared<orvo::ImageView>(logoImage);
    logoView->setTag(kImageViewTag);
    auto account = makeField(orvo::Rect{{0, 0}, fieldSize()}, false);
    auto password = makeField(orvo::Rect{{0, 0}, fieldSize()}, true);
    setAccountNameField(account);
    setPasswordField(password);
    orvo::Size button = buttonSize();
    auto container = std::make_shared<HXMSignInDialogSimpleModernContainerView>(
        orvo::Rect::make(0, 0, isTablet() ? 222 : 171, button.height));
    container->setTag(kButtonsContainerTag);
    for (const auto& element : {std::static_pointer_cast<orvo::View>(logoView),
                                std::static_pointer_cast<orvo::View>(account),
                                std::static_pointer_cast<orvo::View>(password),
                                std::static_pointer_cast<orvo::View>(container)}) {
        // Otherwise the autoresizing masks would become constraints of their own and conflict with
        // those added in updateViewConstraints().
        element->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(element);
    }
    for (const auto& control : {cancelButton(), loginButton()}) {
        control->setTranslatesAutoresizingMaskIntoConstraints(false);
        container->addSubview(control);
    }
    finishBuilding();
}

void HXMSignInDialogSimple_Modern::viewDidLoad() {
    updateViewConstraints();
}

void HXMSignInDialogSimple_Modern::addFormat(std::string_view format,
                                             const orvo::LayoutMetrics& metrics,
                                             const orvo::LayoutViews& views) {
    auto constraints = orvo::constraintsWithVisualFormat(format, metrics, views);
    if (constraints) {
        view()->addConstraints(*constraints);
    }
}

void HXMSignInDialogSimple_Modern::updateViewConstraints() {
    auto& root = view();
    // Starting from an empty set lets this run repeatedly without piling up duplicates.
    root->removeAllConstraints();
    const auto m = metrics();
    auto logoView = imageView();
    auto container = buttonsContainerView();
    centerHorizontallyView(logoView, root);
    addFormat("V:|-BUTTONS_VERTICAL_SPACING-[imageView]", m, {{"imageView", logoView}});
    centerHorizontallyView(accountNameField(), root);
    // The vertical chain hangs from the logo, whose height is not set here: with the smaller
    // metrics, a logo H points high puts the account field at 25 + H + 25 = H + 50, the password
    // field at H + 108 and the buttons at H + 166.
    addFormat("V:[imageView]-BUTTONS_VERTICAL_SPACING-[_accountNameField(==TEXT_FIELD_HEIGHT)]", m,
              {{"imageView", logoView}, {"_accountNameField", accountNameField()}});
    addFormat("H:[_accountNameField(==TEXT_FIELD_WIDTH)]", m,
              {{"_accountNameField", accountNameField()}});
    centerHorizontallyView(passwordField(), root);
    const orvo::LayoutViews fields{{"_accountNameField", accountNameField()},
                                   {"_passwordField", passwordField()}};
    addFormat(
        "V:[_accountNameField]-BUTTONS_VERTICAL_SPACING-[_passwordField(==_accountNameField)]", m,
        fields);
    addFormat("H:[_passwordField(==_accountNameField)]", {}, fields);
    centerHorizontallyView(container, root);
    const orvo::LayoutViews row{{"_passwordField", passwordField()},
                                {"buttonsContainerView", container}};
    addFormat("H:[buttonsContainerView(==BUTTONS_CONTAINER_WIDTH)]", m, row);
    addFormat("V:[_passwordField]-BUTTONS_VERTICAL_SPACING-[buttonsContainerView(==BUTTON_HEIGHT)]",
              m, row);
    // The leading bar stands for the buttons' superview, which is the container, although the root
    // holds the constraints.
    addFormat("H:|[_cancelButton(==BUTTON_WIDTH)]-[_loginButton(==_cancelButton)]", m,
              {{"_cancelButton", cancelButton()}, {"_loginButton", loginButton()}});
    // Negative distances push the background's edges outside the root: a margin of 20 on each side
    // makes it 40 points wider.
    const orvo::LayoutMetrics parallax{
        {"backgroundHorizontalParallaxValue", static_cast<float>(-horizontalParallax_)},
        {"backgroundVerticalParallaxValue", static_cast<float>(-verticalParallax_)}};
    const orvo::LayoutViews background{{"_backgroudView", backgroudView_}};
    addFormat(
        "V:|-backgroundVerticalParallaxValue-[_backgroudView]-backgroundVerticalParallaxValue-|",
        parallax, background);
    addFormat(
        "H:|-backgroundHorizontalParallaxValue-[_backgroudView]-backgroundHorizontalParallaxValue-"
        "|",
        parallax, background);
    root->layoutIfNeeded();
}
