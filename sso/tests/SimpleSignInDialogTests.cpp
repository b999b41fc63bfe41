// The full-screen simple sign-in dialog: the frames of its legacy and modern layouts on a phone
// and a tablet, the parallax background, and the behaviour both layouts share.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDrivers.h"
#include "sso/signin/HXMSignInDialogSimple_Legacy.h"
#include "sso/signin/HXMSignInDialogSimple_Modern.h"
#include "sso/signin/HXMSimpleTextField.h"
#include "sso/tests/SignInTestSupport.h"

namespace {

namespace driver = orvo::driver;
using orvo::Rect;

// The helper stops short of building the view, which lets a test set a logo or a background colour
// first. The request and the delegate are already in place when view() or the show call follows.
class SimpleSignInDialogTest : public SignInTest {
protected:
    std::shared_ptr<HXMSignInDialogSimple> makeDialog(bool modern,
                                                      std::optional<std::string> name = {}) {
        auto dialog = HXMSignInDialogSimple::dialogForModernSystem(modern);
        request_ = makeRequest(name);
        dialog->setRequest(request_);
        dialog->setDelegate(flowPointer());
        return dialog;
    }
    // Call this before making the dialog whose tablet layout is wanted. The change lasts for the
    // rest of the test, so the loops put their phone case first.
    static void useTablet() {
        orvo::Device::current().setUserInterfaceIdiom(orvo::InterfaceIdiom::pad);
        orvo::Screen::main().setForTesting({768, 1024}, 2);
    }
    std::shared_ptr<HXMExternalAuthenticationRequestImpl> request_;
};

TEST_F(SimpleSignInDialogTest, LegacyFramesOnPhoneAndTablet) {
    struct Case {
        bool tablet;
        Rect account, password, row, signIn;
    };
    // Fields are centred and stacked with equal gaps. On the phone, (320 - 280) / 2 = 20, then 75
    // + 33 + 25 = 133 and 133 + 33 + 25 = 191. On the tablet, (768 - 348) / 2 = 210, with gaps of
    // 34: 118 + 43 + 34 = 195 and 195 + 43 + 34 = 272. The sign-in button ends at the row's right
    // edge: 93 + 78 = 171, 121 + 101 = 222.
    const Case cases[] = {
        {false, Rect::make(20, 75, 280, 33), Rect::make(20, 133, 280, 33),
         Rect::make(74, 191, 171, 30), Rect::make(93, 0, 78, 30)},
        {true, Rect::make(210, 118, 348, 43), Rect::make(210, 195, 348, 43),
         Rect::make(273, 272, 222, 38), Rect::make(121, 0, 101, 38)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tablet ? "tablet" : "phone");
        if (c.tablet) {
            useTablet();
        }
        auto dialog = makeDialog(false);
        auto& root = dialog->view();
        EXPECT_EQ(root->backgroundColor(), (orvo::Color{1, 1, 1, 1}));
        EXPECT_EQ(dialog->accountNameField()->frame(), c.account);
        EXPECT_EQ(dialog->passwordField()->frame(), c.password);
        // The row is reached through its button. The frames of the two buttons are relative to
        // this row and not to the dialog's root view.
        auto row = dialog->loginButton()->superview();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->frame(), c.row);
        EXPECT_EQ(dialog->loginButton()->frame(), c.signIn);
        EXPECT_EQ(dialog->cancelButton()->frame().origin, (orvo::Point{0, 0}));
        EXPECT_EQ(row->subviews().front(), dialog->cancelButton());
        for (const auto& element : root->subviews()) {
            // Every direct child of the root carries the same mask, so they react alike when the
            // root is resized; the rotation check in the next test relies on that.
            EXPECT_EQ(element->autoresizingMask(), 37u);
        }
        EXPECT_EQ(dialog->accountNameField()->font().pointSize, c.tablet ? 22 : 18);
        EXPECT_EQ(dialog->loginButton()->titleFont().pointSize, c.tablet ? 15 : 13);
    }
}

TEST_F(SimpleSignInDialogTest, LegacyLogoPlacementColourAndResizing) {
    auto hosted = makeDialog(false);
    hosted->setLogo(std::make_shared<orvo::Image>(orvo::Size{101, 40}, 2));
    hosted->setBackgroundColor(orvo::Color{0, 0, 1, 1});
    auto& root = hosted->view();
    auto logo = root->subviews().front();
    // The logo is centred at (320 - 101) / 2 = 109.5.
    EXPECT_EQ(logo->frame(), Rect::make(109.5, 5, 101, 40));  // a half point, not rounded
    EXPECT_EQ(root->backgroundColor(), (orvo::Color{0, 0, 1, 1}));

    // The width grows from 320 to 480, and half of the 160 new points goes to each side of the
    // field: 20 + 80 = 100. Its top stays at 75 although the height changes too.
    root->setFrame(Rect::make(0, 20, 480, 300));  // rotated: everything stays centred
    EXPECT_EQ(hosted->accountNameField()->frame(), Rect::make(100, 75, 280, 33));
    // The row's unequal margins (74 and 75) share the 160 new points in proportion.
    EXPECT_DOUBLE_EQ(hosted->loginButton()->superview()->frame().minX(), 74 + 160.0 * 74 / 149);

    // No image of its own: the built-in 24.5 x 29.5 point logo, placed on whole points.
    auto builtIn = makeDialog(false);
    auto builtInLogo = builtIn->view()->subviews().front();
    // (320 - 24.5) / 2 = 147.75 goes down to 147. The supplied logo above keeps its half point, so
    // the two kinds of logo follow different placement rules.
    EXPECT_EQ(builtInLogo->frame(), Rect::make(147, 22, 24.5, 29.5));
}

// One spacing value sets every vertical gap. With the 40 point logo on the phone, the account
// field starts at 25 + 40 + 25 = 90, the password at 90 + 33 + 25 = 148 and the buttons at 148 +
// 33 + 25 = 206. On the tablet the same sums with 34 give 108, 185 and 262.
TEST_F(SimpleSignInDialogTest, ModernStackOnPhoneAndTablet) {
    struct Case {
        bool tablet;
        double spacing;
        orvo::Size field, row, button;
    };
    const Case cases[] = {
        {false, 25, {280, 33}, {171, 30}, {78, 30}},
        {true, 34, {348, 43}, {222, 38}, {101, 38}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tablet ? "tablet" : "phone");
        if (c.tablet) {
            useTablet();
        }
        auto dialog = std::static_pointer_cast<HXMSignInDialogSimple_Modern>(makeDialog(true));
        dialog->setLogo(std::make_shared<orvo::Image>(orvo::Size{100, 40}, 2));
        // Asking for the view builds the layout, so this line has to come before the frames are
        // read.
        double width = dialog->view()->bounds().size.width;
        auto logo = dialog->imageView();
        EXPECT_EQ(logo->frame(), Rect::make((width - 100) / 2, c.spacing, 100, 40));
        auto account = dialog->accountNameField()->frame();
        auto password = dialog->passwordField()->frame();
        auto row = dialog->buttonsContainerView()->frame();
        EXPECT_EQ(account,
                  (Rect{{(width - c.field.width) / 2, logo->frame().maxY() + c.spacing}, c.field}));
        EXPECT_EQ(password.minY(), account.maxY() + c.spacing);
        EXPECT_EQ(password.size, c.field);
        // The row is centred without rounding: (320 - 171) / 2 = 74.5 on the phone, where the
        // legacy layout uses 74.
        EXPECT_EQ(row, (Rect{{(width - c.row.width) / 2, password.maxY() + c.spacing}, c.row}));
        EXPECT_EQ(dialog->cancelButton()->frame(), (Rect{{0, 0}, c.button}));
        EXPECT_EQ(dialog->loginButton()->frame(),
                  (Rect{{c.button.width + orvo::kStandardSpacing, 0}, c.button}));
        EXPECT_TRUE(dialog->buttonsContainerView()->requiresConstraintBasedLayout());
    }
}

TEST_F(SimpleSignInDialogTest, ModernBackgroundOverhangsAndFollowsTheTilt) {
    for (orvo::Size screen : {orvo::Size{320, 480}, orvo::Size{320, 568}, orvo::Size{768, 1024}}) {
        SCOPED_TRACE(screen.height);
        orvo::Screen::main().setForTesting(screen, 2);
        auto dialog = std::static_pointer_cast<HXMSignInDialogSimple_Modern>(makeDialog(true));
        // The vertical shift scales with the screen's shape: 480 / 320 * 20 = 30, 568 / 320 * 20 =
        // 35.5 and 1024 / 768 * 20, about 26.67. The screen must be set before the dialog is made
        // for these values to apply.
        const double h = 20, v = screen.height / screen.width * 20;
        EXPECT_EQ(dialog->backgroundHorizontalParallaxValue(), h);
        EXPECT_DOUBLE_EQ(dialog->backgroundVerticalParallaxValue(), v);
        dialog->view();
        auto& background = dialog->backgroudView();
        ASSERT_TRUE(background);
        EXPECT_EQ(dialog->view()->subviews().front(), background);  // behind everything
        orvo::Rect bounds = dialog->view()->bounds();
        // The background reaches past each edge by the full shift. At 320 points wide it runs from
        // -20 over 360 points, so even at full tilt its edge does not come into view. The
        // tolerance allows for fractions such as 26.67.
        Rect f = background->frame();
        EXPECT_NEAR(f.minX(), -h, 1e-5);
        EXPECT_NEAR(f.minY(), -v, 1e-5);
        EXPECT_NEAR(f.size.width, bounds.size.width + 2 * h, 1e-5);
        EXPECT_NEAR(f.size.height, bounds.size.height + 2 * v, 1e-5);
        EXPECT_EQ(background->backgroundColor(), (orvo::Color{1, 1, 1, 1}));

        window().addSubview(dialog->view());
        driver::tilt(1, -1);  // fully right, fully up
        // The tilt moves what is presented while center() keeps the laid-out position, so both can
        // be compared. The vertical axis is reversed: a tilt of -1 moves the background by +v.
        EXPECT_NEAR(background->presentedCenter().x, background->center().x + h, 1e-9);
        EXPECT_NEAR(background->presentedCenter().y, background->center().y + v, 1e-9);
        driver::tilt(-1, 1);
        EXPECT_NEAR(background->presentedCenter().x, background->center().x - h, 1e-9);
        EXPECT_NEAR(background->presentedCenter().y, background->center().y - v, 1e-9);
        // Each round leaves the window without its view, so the next size is tested with one
        // dialog in place.
        dialog->view()->removeFromSuperview();
    }

    // This drops the 768 by 1024 screen left by the last round.
    orvo::Screen::main().resetForTesting();
    auto dialog = std::static_pointer_cast<HXMSignInDialogSimple_Modern>(makeDialog(true));
    const orvo::Color red{1, 0, 0, 1};
    dialog->setBackgroundColor(red);  // before the view: used when it is built
    EXPECT_EQ(dialog->backgroudView(), nullptr);
    auto& background = dialog->view()->subviews().front();
    EXPECT_EQ(background->backgroundColor(), red);
    // Changing the view behind the dialog's back makes a repeated colour visible: if the dialog
    // applied red again, the clear colour would be gone. The dialog compares with the colour it
    // was last given, not with the view's.
    background->setBackgroundColor(orvo::kClearColor);
    dialog->setBackgroundColor(red);  // the same colour again: nothing
    EXPECT_EQ(background->backgroundColor(), orvo::kClearColor);
    dialog->setBackgroundColor(orvo::Color{0, 1, 0, 1});
    EXPECT_EQ(background->backgroundColor(), (orvo::Color{0, 1, 0, 1}));
}

TEST_F(SimpleSignInDialogTest, SharedBehaviourOfBothLayouts) {
    for (bool modern : {true, false}) {
        SCOPED_TRACE(modern ? "modern" : "legacy");
        auto dialog = makeDialog(modern, "jd");
        dialog->showWithParentViewController(root(), false);
        settle();
        EXPECT_TRUE(dialog->passwordField()->isFirstResponder());  // the name is there
        // The name is filled but the password is empty, so the button waits for both.
        EXPECT_FALSE(dialog->loginButton()->isEnabled());
        ASSERT_TRUE(driver::pressReturn().ok());  // disabled button: nothing, keyboard stays
        EXPECT_TRUE(dialog->passwordField()->isFirstResponder());
        ASSERT_TRUE(driver::type(std::u16string(40, u'p')).ok());  // no 32-unit limit here
        EXPECT_TRUE(dialog->loginButton()->isEnabled());
        // Messages sent while the dialog was shown and filled are dropped, so the list below holds
        // those of the tap alone.
        flow().take();
        ASSERT_TRUE(driver::tap(*dialog->loginButton()).ok());
        // One tap runs the whole cycle of disabling and enabling before the delegate hears of the
        // sign-in. The order matters to a delegate that disables the controls in its answer: the
        // dialog's own enabling is already over.
        EXPECT_EQ(flow().take(), (std::vector<std::string>{"willDisable", "didDisable",
                                                           "willEnable", "didEnable", "signIn"}));
        EXPECT_EQ(flow().passwords.back(), std::string(40, 'p'));

        dialog->disableControls(true);
        EXPECT_FALSE(dialog->accountNameField()->isEnabled());
        EXPECT_FALSE(driver::focus(*dialog->passwordField()).ok());
        dialog->disableControls(false);  // the error alert went: the focus returns
        EXPECT_TRUE(dialog->passwordField()->isFirstResponder());
        ASSERT_TRUE(driver::tap(*dialog->cancelButton()).ok());
        // Only the last call is compared, because state messages from the disabling and enabling
        // above are still in the list.
        EXPECT_EQ(flow().calls.back(), "cancel");

        EXPECT_EQ(dialog->supportedInterfaceOrientations(), 6u);
        auto& field = static_cast<HXMSimpleTextField&>(*dialog->accountNameField());
        Rect bounds = field.bounds();
        // The placeholder starts 2 points to the right of the text. The text's width, not its
        // right edge, is measured against the clear button's left side, less 13 points.
        EXPECT_EQ(field.placeholderRectForBounds(bounds).minX(),
                  field.textRectForBounds(bounds).minX() + 2);
        EXPECT_EQ(field.textRectForBounds(bounds).size.width,
                  field.clearButtonRectForBounds(bounds).minX() - 13);
        dialog->hideWithParentViewController(root(), false);
        settle();
    }
    // The tablet comes last, since the switch would also change both layouts tested in the loop.
    // Its mask contains the two phone bits and two more: 6 is 00110 and 0x1E is 11110 in binary.
    useTablet();
    EXPECT_EQ(makeDialog(true)->supportedInterfaceOrientations(), 0x1Eu);
}

}  // namespace
