// The custom sign-in dialog: the widget laid into the host's view, the host's own sign-in and
// cancel controls wired, enabled and released, and the main road of a sign-in.
#include <gtest/gtest.h>

#include "platform/ui/TestDrivers.h"
#include "platform/ui/Utf16.h"
#include "sso/signin/HXMSignInDialogCustom.h"
#include "sso/signin/HXMSignInWidget.h"
#include "sso/tests/SignInTestSupport.h"

namespace {

namespace driver = orvo::driver;

// The flow acts as the dialog's delegate and records the calls it gets. take() hands them over and
// empties the list, so each check sees only what happened since the last one.
class SignInDialogCustomTest : public SignInTest {
protected:
    // The request is also kept in request_, because the dialog writes the user name into it at
    // sign-in and the tests read it back there. A second call replaces it, so request_ belongs to
    // the latest dialog.
    std::shared_ptr<HXMSignInDialogCustom> makeDialog(std::optional<std::string> userName,
                                                      bool editable = true) {
        auto dialog = HXMSignInDialogCustom::dialog();
        request_ = makeRequest(std::move(userName), editable);
        dialog->setRequest(request_);
        dialog->setDelegate(flowPointer());
        dialog->setWidgetPosition({0, 100});
        return dialog;
    }
    static std::shared_ptr<orvo::Button> hostButton(orvo::View& host) {
        auto button = std::make_shared<orvo::Button>(orvo::Rect::make(0, 300, 100, 40));
        host.addSubview(button);
        return button;
    }
    static orvo::TextField& account(HXMSignInDialogCustom& d) {
        return *d.widget()->accountField();
    }
    static orvo::TextField& password(HXMSignInDialogCustom& d) {
        return *d.widget()->passwordField();
    }
    std::shared_ptr<HXMExternalAuthenticationRequestImpl> request_;
};

TEST_F(SignInDialogCustomTest, MainRoadSignsInThroughTheReturnKey) {
    auto dialog = makeDialog(std::nullopt);
    EXPECT_TRUE(dialog->shouldAuthenticateOnUserInput());
    dialog->showWithParentViewController(root(), true);
    // The dialog has no frame of its own around the widget: its view is the widget's table, placed
    // in the host at the widget position.
    EXPECT_EQ(dialog->view(), dialog->widget()->table());
    EXPECT_EQ(dialog->view()->superview(), &host());
    EXPECT_EQ(dialog->view()->frame().origin, (orvo::Point{0, 100}));
    // Although it is on screen, a custom dialog doesn't count as a dialog on flight.
    EXPECT_FALSE(HXMDialog::dialogOnFlight());

    // Enabling the controls also sets the focus. With no name filled in yet, it goes to the
    // account field, so typing can start without a tap.
    dialog->disableControls(false);
    EXPECT_TRUE(account(*dialog).isFirstResponder());
    ASSERT_TRUE(driver::type(u" J.Doe ").ok());
    // In the account field the Return key moves on to the password field; only there does it sign
    // in.
    ASSERT_TRUE(driver::pressReturn().ok());
    ASSERT_TRUE(driver::type(u"Se cret").ok());
    // Drops the calls recorded so far, so the next check sees only what the second Return causes.
    flow().take();
    ASSERT_TRUE(driver::pressReturn().ok());
    EXPECT_EQ(flow().take(), std::vector<std::string>{"signIn"});
    // The password is passed on unchanged, blank included, while the name is trimmed and put in
    // lower case: " J.Doe " becomes "j.doe".
    EXPECT_EQ(flow().passwords.back(), "Se cret");
    EXPECT_EQ(request_->userName(), "j.doe");

    dialog->disableControls(true);  // what the flow does while it authenticates
    EXPECT_EQ(flow().take(), (std::vector<std::string>{"willDisable", "didDisable"}));
    // Disabling twice is reported once, because the delegate hears only of real changes.
    dialog->disableControls(true);
    EXPECT_TRUE(flow().take().empty());
    EXPECT_FALSE(account(*dialog).isEnabled());

    dialog->hideWithParentViewController(root(), true);
    EXPECT_EQ(dialog->view()->superview(), nullptr);
}

TEST_F(SignInDialogCustomTest, HostSignInButtonFollowsTheFieldsAndTheTouch) {
    auto dialog = makeDialog(std::nullopt);
    auto button = hostButton(host());
    auto item = std::make_shared<orvo::BarButtonItem>(u"Sign In");
    dialog->setSignInButton(button);
    dialog->setSignInBarButton(item);
    // The button takes its state when it is handed over, before the dialog is shown.
    EXPECT_FALSE(button->isEnabled());  // both fields empty
    EXPECT_FALSE(item->isEnabled());
    dialog->showWithParentViewController(root(), false);
    dialog->disableControls(false);
    ASSERT_TRUE(driver::type(u"jd").ok());
    // A name alone isn't enough; the button waits until the password has text too.
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(driver::focus(password(*dialog)).ok());
    ASSERT_TRUE(driver::type(u"p").ok());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(item->isEnabled());

    // Touching down disables the controls, so letting go outside the button has to bring them
    // back, or the user would be left with a dead form.
    ASSERT_TRUE(driver::pressAndReleaseOutside(*button).ok());  // disabled while held, then back
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(account(*dialog).isEnabled());
    ASSERT_TRUE(driver::tapClear(password(*dialog)).ok());
    EXPECT_FALSE(button->isEnabled());
    // Enabling the controls as a whole must not override the check on the fields: the password was
    // cleared above, so the sign-in button stays off.
    dialog->disableControls(true);
    dialog->disableControls(false);
    EXPECT_FALSE(button->isEnabled());  // still follows the fields
    ASSERT_TRUE(driver::focus(password(*dialog)).ok());
    ASSERT_TRUE(driver::type(u"pw").ok());
    flow().take();
    ASSERT_TRUE(driver::tap(*button).ok());
    // A tap is a touch down followed by a release inside. The first disables the controls, the
    // second enables them and then signs in, so the flow gets "signIn" with the controls enabled.
    EXPECT_EQ(flow().take(), (std::vector<std::string>{"willDisable", "didDisable", "willEnable",
                                                       "didEnable", "signIn"}));
    ASSERT_TRUE(driver::tap(*item).ok());
    // A bar item has no touch-down step, so there is no disabling and enabling around its sign-in.
    EXPECT_EQ(flow().take(), std::vector<std::string>{"signIn"});
}

TEST_F(SignInDialogCustomTest, HandingOverControlsMovesTheActionsAndReleaseFreesThem) {
    auto first = hostButton(host());
    auto second = hostButton(host());
    auto cancel = hostButton(host());
    auto signInItem = std::make_shared<orvo::BarButtonItem>();
    auto cancelItem = std::make_shared<orvo::BarButtonItem>();
    const std::vector<std::string> none;
    {
        // The dialog lives only inside this block, while the controls outlive it. The checks after
        // the block show that its end unhooks them, so no control is left with a target that is
        // gone.
        auto dialog = makeDialog("jd");
        const void* target = dialog.get();
        dialog->setSignInButton(first);
        // Handing over the same button again must not add its actions a second time, or one tap
        // would sign in twice.
        dialog->setSignInButton(first);
        EXPECT_EQ(first->actionsForTarget(target, orvo::kTouchUpInside),
                  std::vector<std::string>{"onSignIn:"});
        EXPECT_EQ(first->actionsForTarget(target, orvo::kTouchDown),
                  std::vector<std::string>{"onSignInTouchDown:"});
        EXPECT_EQ(first->actionsForTarget(target, orvo::kTouchUpOutside),
                  std::vector<std::string>{"onSignInTouchUpOutside:"});
        // The old button has to lose its targets when another takes its place, otherwise both
        // would sign in.
        dialog->setSignInButton(second);
        EXPECT_TRUE(first->allTargets().empty());
        EXPECT_EQ(second->actionsForTarget(target, orvo::kTouchUpInside),
                  std::vector<std::string>{"onSignIn:"});
        dialog->setCancelButton(cancel);
        EXPECT_EQ(cancel->actionsForTarget(target, orvo::kTouchUpInside),
                  std::vector<std::string>{"onSignInCancel:"});
        dialog->setSignInBarButton(signInItem);
        dialog->setCancelBarButton(cancelItem);
        // A bar item holds one target and one action, not a list for each touch event as a button
        // does.
        EXPECT_EQ(signInItem->actionName(), "onSignIn:");
        EXPECT_EQ(cancelItem->target(), target);

        dialog->showWithParentViewController(root(), false);
        ASSERT_TRUE(driver::tap(*cancel).ok());
        ASSERT_TRUE(driver::tap(*cancelItem).ok());
        // Cancelling goes straight to the flow, with no disabling or enabling reported around it.
        EXPECT_EQ(flow().take(), (std::vector<std::string>{"cancel", "cancel"}));

        dialog->disableControls(true);
        for (const auto& control : {second, cancel}) {
            EXPECT_FALSE(control->isEnabled());
        }
        EXPECT_FALSE(signInItem->isEnabled());
        EXPECT_FALSE(cancelItem->isEnabled());
        dialog->hideWithParentViewController(root(), false);
        EXPECT_FALSE(second->isEnabled());  // hiding leaves the host's controls alone
        EXPECT_EQ(dialog->view()->superview(), nullptr);
    }
    // These controls were still disabled when the dialog went away, so being enabled here is the
    // work of its release, not of the hiding.
    for (const auto& button : {second, cancel}) {
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(button->allTargets().empty());
    }
    for (const auto& item : {signInItem, cancelItem}) {
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(item->target(), nullptr);
        EXPECT_EQ(item->actionName(), "");
    }
}

TEST_F(SignInDialogCustomTest, CheckFieldsWithABlankNameAndAFixedPrefilledName) {
    auto blank = makeDialog(std::nullopt);
    auto button = hostButton(host());
    blank->setSignInButton(button);
    blank->showWithParentViewController(root(), false);
    blank->disableControls(false);
    // The check on the fields looks at the text as typed, so three blanks count as a name.
    // Trimming comes at sign-in and leaves "".
    ASSERT_TRUE(driver::type(u"   ").ok());
    ASSERT_TRUE(driver::focus(password(*blank)).ok());
    ASSERT_TRUE(driver::type(u"pw").ok());
    EXPECT_TRUE(button->isEnabled());  // blanks pass here; the flow rejects the empty name
    ASSERT_TRUE(driver::tap(*button).ok());
    EXPECT_EQ(request_->userName(), "");
    EXPECT_EQ(flow().calls.back(), "signIn");
    // The first dialog is taken out of the host before the second is shown in the same one.
    blank->hideWithParentViewController(root(), false);

    // A name that can't be edited is shown as given, "Fixed.Name", but still goes into the request
    // in lower case, like a typed one.
    auto fixed = makeDialog("Fixed.Name", false);
    auto fixedButton = hostButton(host());
    fixed->setSignInButton(fixedButton);
    fixed->showWithParentViewController(root(), false);
    auto& name = account(*fixed);
    EXPECT_EQ(name.text(), u"Fixed.Name");
    EXPECT_FALSE(name.isUserInteractionEnabled());
    EXPECT_TRUE(name.isAccessibilityNotEnabled());
    EXPECT_EQ(name.keyboardType(), orvo::KeyboardType::email);
    EXPECT_FALSE(driver::focus(name).ok());
    fixed->disableControls(false);  // a filled name: the password field takes the focus
    EXPECT_TRUE(password(*fixed).isFirstResponder());
    // The fixed name fills one of the two fields, so the button waits only for the password.
    EXPECT_FALSE(fixedButton->isEnabled());
    ASSERT_TRUE(driver::type(u"pw").ok());
    EXPECT_TRUE(fixedButton->isEnabled());
    ASSERT_TRUE(driver::pressReturn().ok());
    EXPECT_EQ(request_->userName(), "fixed.name");
    EXPECT_EQ(flow().passwords.back(), "pw");
}

// A sign-in must wipe the undo steps and the texts saved around the edit. Otherwise undo in the
// password field could show a password that was already used.
TEST_F(SignInDialogCustomTest, UndoNeverBringsBackAnEarlierPasswordAfterASignIn) {
    auto dialog = makeDialog("jd");
    dialog->showWithParentViewController(root(), false);
    dialog->disableControls(false);
    auto& secret = password(*dialog);
    ASSERT_TRUE(driver::type(u"first").ok());
    ASSERT_TRUE(driver::pressReturn().ok());  // signs in with "first", which fails
    ASSERT_TRUE(driver::focus(secret).ok());
    // The field keeps its text after the first sign-in, so typing "2" makes "first2".
    ASSERT_TRUE(driver::type(u"2").ok());
    ASSERT_TRUE(driver::pressReturn().ok());  // signs in with "first2"
    EXPECT_EQ(flow().passwords, (std::vector<std::string>{"first", "first2"}));
    // An undo step left over would give "first" here. Undo and redo both leave the text as it is.
    secret.undoManager()->undo();
    EXPECT_EQ(secret.text(), u"first2");
    secret.undoManager()->redo();
    EXPECT_EQ(secret.text(), u"first2");
    auto& model = dialog->widget()->editingModel();
    // The texts saved before and after the edit are emptied too, while the model keeps the current
    // password, which the field still shows.
    EXPECT_TRUE(model.textFieldValueBeforeEditing.empty());
    EXPECT_TRUE(model.textFieldValueAfterEditing.empty());
    EXPECT_EQ(model.passwordText, u"first2");
}

TEST_F(SignInDialogCustomTest, WidgetSettingsPassThrough) {
    auto dialog = makeDialog(std::nullopt);
    EXPECT_EQ(dialog->widgetAccountLabel(), "Tolvane ID");
    dialog->setWidgetAccountLabel("Account");
    EXPECT_EQ(dialog->widgetAccountLabel(), "Account");
    EXPECT_EQ(dialog->widgetPasswordReturnKeyType(), orvo::kReturnKeyGo);
    dialog->setWidgetPasswordReturnKeyType(orvo::kReturnKeyDone);
    // The key type is read from the widget's own field, to show that the dialog passes it on and
    // doesn't just store it.
    EXPECT_EQ(dialog->widget()->passwordField()->returnKeyType(), orvo::kReturnKeyDone);
    EXPECT_EQ(dialog->widgetPosition(), (orvo::Point{0, 100}));
    // With this off, Return in the password field no longer signs in, so the host has to start it
    // through its own control.
    dialog->setShouldAuthenticateOnUserInput(false);
    dialog->showWithParentViewController(root(), false);
    dialog->disableControls(false);
    ASSERT_TRUE(driver::type(u"jd").ok());
    ASSERT_TRUE(driver::pressReturn().ok());
    ASSERT_TRUE(driver::type(u"pw").ok());
    ASSERT_TRUE(driver::pressReturn().ok());  // only closes the keyboard
    EXPECT_EQ(window().firstResponder(), nullptr);
    EXPECT_TRUE(flow().passwords.empty());
}

}  // namespace
