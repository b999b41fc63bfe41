// The alert-style sign-in dialog in both variants: the alert's fields, buttons and title, the
// close-and-reopen life, the password limit, background cancelling, and the legacy layout's
// frames, centre, title cuts, rotation and keyboard across fades.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Utf16.h"
#include "sso/signin/HXMSonvaleSignInDialog.h"
#include "sso/tests/SignInTestSupport.h"

namespace {

namespace driver = orvo::driver;

// The helper derives the editable flag from the name: no name or an empty one gives an editable
// account field, "J.Doe" a fixed one. A prompt is passed on only when given, which leaves the
// request untouched for tests of the default title.
class SonvaleSignInDialogTest : public SignInTest {
protected:
    std::shared_ptr<HXMSonvaleSignInDialog> makeDialog(bool modern, std::optional<std::string> name,
                                                       std::optional<std::string> prompt = {}) {
        auto dialog = HXMSonvaleSignInDialog::dialogForModernSystem(modern);
        request_ = makeRequest(name);
        if (prompt) {
            request_->setAlertViewPrompt(*prompt);
        }
        dialog->setIsUserNameEditable(!name || name->empty());
        dialog->setDelegate(flowPointer());
        dialog->setRequest(request_);
        return dialog;
    }
    std::shared_ptr<HXMExternalAuthenticationRequestImpl> request_;
};

// One alert object lives through the whole test: signing in closes it, enabling the controls
// brings the same one back, and only an explicit close ends it. Both variants must agree on this,
// though they show the fixed name differently.
TEST_F(SonvaleSignInDialogTest, FixedNameShowsOnePasswordFieldAndSignsInWithTheRequestName) {
    for (bool modern : {true, false}) {
        SCOPED_TRACE(modern ? "modern" : "legacy");
        auto dialog = makeDialog(modern, "J.Doe");
        dialog->showWithParentViewController(root(), true);
        auto alert = dialog->signInDialog();
        ASSERT_TRUE(alert->isVisible());
        // Only the beginning is compared, because a legacy title can carry line breaks after its
        // text.
        EXPECT_TRUE(orvo::toUtf8(alert->title()).starts_with("Tolvane ID password"));
        EXPECT_EQ(alert->buttonTitle(0), u"Cancel");
        EXPECT_EQ(alert->buttonTitle(1), u"Sign In");
        // The modern alert has no account field at all and shows the name as its message, so code
        // using accountNameField() must expect null. The legacy one keeps a field that neither
        // touch nor accessibility can reach.
        if (modern) {
            EXPECT_EQ(alert->message(), u"J.Doe");
            EXPECT_EQ(alert->alertViewStyle(), orvo::AlertViewStyle::secureTextInput);
            EXPECT_EQ(dialog->accountNameField(), nullptr);
        } else {
            EXPECT_FALSE(dialog->accountNameField()->isUserInteractionEnabled());
            EXPECT_TRUE(dialog->accountNameField()->isAccessibilityNotEnabled());
            EXPECT_EQ(dialog->accountNameField()->text(), u"J.Doe");
        }
        EXPECT_EQ(dialog->userNameString(), u"J.Doe");
        EXPECT_TRUE(dialog->passwordField()->isSecureTextEntry());
        EXPECT_FALSE(alert->isButtonEnabled(1));
        // The focus is requested only if showing the alert has not already given it to the
        // password field.
        if (!dialog->passwordField()->isFirstResponder()) {
            ASSERT_TRUE(driver::focus(*dialog->passwordField()).ok());
        }
        ASSERT_TRUE(driver::type(u"pw").ok());
        ASSERT_TRUE(driver::tapButton(*alert, 1).ok());
        EXPECT_EQ(flow().take(), std::vector<std::string>{"signIn"});
        // The name comes from the request and is stored back in lower case, although the person
        // typed nothing but a password.
        EXPECT_EQ(request_->userName(), "j.doe");
        EXPECT_EQ(flow().passwords.back(), "pw");
        EXPECT_FALSE(alert->isVisible());
        settle();

        // The alert is already closed by the sign-in, so disabling has nothing left to close and
        // must not fail on it.
        dialog->disableControls(true);
        EXPECT_FALSE(alert->isVisible());
        dialog->disableControls(false);  // the flow's error alert was dismissed: back again
        EXPECT_EQ(dialog->signInDialog(), alert);
        EXPECT_TRUE(alert->isVisible());
        dialog->disableControls(false);  // already on screen: nothing
        // Counting the alerts catches a second one stacked on the first, which the visibility
        // check alone would miss.
        EXPECT_EQ(orvo::AlertView::visibleAlerts().size(), 1u);
        dialog->hideWithParentViewController(root(), true);
        // Hiding changes the dialog's own state and leaves the alert up;
        // signInDialogShouldClosed() is the call that takes it down.
        EXPECT_FALSE(dialog->isShown());
        EXPECT_TRUE(alert->isVisible());  // hide does not close the alert
        dialog->signInDialogShouldClosed();
        EXPECT_FALSE(alert->isVisible());
        settle();
    }
}

// Sign-in needs both fields here, and each way round that is tried: the button with a name alone,
// the account field's return and the password's return while empty. None of them may reach the
// delegate.
TEST_F(SonvaleSignInDialogTest, ModernEditableNameGatesSignInAndCancelBuildsANewAlert) {
    auto dialog = makeDialog(true, std::nullopt);
    dialog->showWithParentViewController(root(), true);
    auto alert = dialog->signInDialog();
    EXPECT_EQ(alert->alertViewStyle(), orvo::AlertViewStyle::loginAndPasswordInput);
    EXPECT_EQ(alert->message(), u"");
    auto account = alert->textFieldAtIndex(0);
    EXPECT_EQ(dialog->accountNameField(), account);
    EXPECT_EQ(account->keyboardType(), orvo::KeyboardType::email);
    EXPECT_EQ(account->placeholder(), u"Tolvane ID");
    EXPECT_EQ(dialog->passwordField()->placeholder(), u"Password");
    EXPECT_EQ(dialog->passwordField()->returnKeyType(), orvo::kReturnKeyGo);

    ASSERT_TRUE(driver::focus(*account).ok());
    ASSERT_TRUE(driver::type(u"jd").ok());
    EXPECT_FALSE(driver::tapButton(*alert, 1).ok());
    ASSERT_TRUE(driver::pressReturn().ok());  // the account field's return: nothing here
    ASSERT_TRUE(driver::focus(*dialog->passwordField()).ok());
    ASSERT_TRUE(driver::pressReturn().ok());  // empty password: refused, keyboard stays
    EXPECT_TRUE(dialog->passwordField()->isFirstResponder());
    // 25 + 10 = 35 is over the limit of 32 units, and the whole paste is refused. 25 + 7 = 32 fits
    // exactly, which also shows that the refused paste left nothing behind.
    ASSERT_TRUE(driver::type(std::u16string(25, u'p')).ok());
    EXPECT_FALSE(driver::paste(std::u16string(10, u'q')).ok());
    ASSERT_TRUE(driver::paste(std::u16string(7, u'q')).ok());
    EXPECT_TRUE(alert->isButtonEnabled(1));
    EXPECT_TRUE(flow().take().empty());

    ASSERT_TRUE(driver::tapButton(*alert, 0).ok());
    // Cancelling announces the disabling before the cancel itself. Signing in, by contrast, sends
    // no state messages in this dialog.
    EXPECT_EQ(flow().take(), (std::vector<std::string>{"willDisable", "didDisable", "cancel"}));
    settle();
    // After a cancel the dialog holds a different alert, so a pointer kept from before no longer
    // refers to the current one.
    EXPECT_NE(dialog->signInDialog(), alert);
}

TEST_F(SonvaleSignInDialogTest, PromptTitlesAreCutAtSeventyUnitsWithoutSplittingAPair) {
    struct Case {
        std::u16string prompt, title;
    };
    const std::u16string seventy(70, u'x');
    // Seventy units stay whole and the 71st brings the cut, with the ellipsis added on top of the
    // 70. In the last row 69 + 2 = 71 units; cutting at 70 would keep half of the pair, so the
    // title falls back to 69. An empty prompt gives the default title.
    const Case cases[] = {
        {u"", u"Tolvane ID password"},
        {seventy, seventy},
        {seventy + u"y", seventy + u"\u2026"},
        {std::u16string(69, u'x') + u"\U0001F600", std::u16string(69, u'x') + u"\u2026"},
    };
    for (const auto& c : cases) {
        auto dialog = makeDialog(true, "jd", orvo::toUtf8(c.prompt));
        EXPECT_EQ(dialog->dialogTitle(), c.title);
    }
}

TEST_F(SonvaleSignInDialogTest, BackgroundCancelsOnlyWhenTheRequestAsks) {
    auto dialog = makeDialog(true, "jd");
    dialog->showWithParentViewController(root(), false);
    dialog->applicationDidEnterBackground();
    EXPECT_TRUE(dialog->signInDialog()->isVisible());
    EXPECT_TRUE(flow().take().empty());
    request_->setAutomaticallyCancelWhenSwitchingToBackground(true);
    // The alert is kept before the cancel, because the dialog may hold another one afterwards. The
    // check must look at the alert that was on screen.
    auto alert = dialog->signInDialog();
    dialog->applicationDidEnterBackground();
    EXPECT_FALSE(alert->isVisible());
    // Cancelling from the background sends the cancel alone, without the two disabling messages of
    // the Cancel button.
    EXPECT_EQ(flow().take(), std::vector<std::string>{"cancel"});
}

class Opacity : public hxmAlertViewDelegateProtocol {
public:
    void hxmAlertViewWillBecomeVisible() override { calls.push_back("visible"); }
    void hxmAlertViewWillBecomeInvisible() override { calls.push_back("invisible"); }
    std::vector<std::string> calls;
};

// Only a crossing between zero and non-zero opacity is reported. Going from 0 to 0.5 gives
// "visible" and back to 0 gives "invisible"; repeating either value gives nothing, so a listener
// can act on each message without checking for duplicates.
TEST_F(SonvaleSignInDialogTest, AlertTellsOpacityChangesOnly) {
    auto alert = HXMAlertView::make(u"t", u"", nullptr, u"Cancel", u"OK");
    auto opacity = std::make_shared<Opacity>();
    alert->setHxmAlertViewDelegate(opacity);
    alert->setAlpha(0);  // already transparent
    alert->setAlpha(0.5);
    alert->setAlpha(0.5);
    alert->setAlpha(0);
    EXPECT_EQ(opacity->calls, (std::vector<std::string>{"visible", "invisible"}));
}

class LegacyAlertTest : public SonvaleSignInDialogTest {};

TEST_F(LegacyAlertTest, FieldsSitBelowTheTitleLinesAndTheAlertAtItsHeight) {
    auto shortTitle = makeDialog(false, std::nullopt);
    shortTitle->showWithParentViewController(root(), false);
    EXPECT_EQ(shortTitle->accountNameField()->frame(), orvo::Rect::make(12, 48, 260, 30));
    // The password field starts where the account field ends, 48 + 30 = 78, with no gap between
    // them.
    EXPECT_EQ(shortTitle->passwordField()->frame(), orvo::Rect::make(12, 78, 260, 30));
    EXPECT_EQ(shortTitle->accountNameField()->superview(), shortTitle->signInDialog().get());
    EXPECT_TRUE(shortTitle->accountNameField()->isFirstResponder());  // the empty field
    auto alert = shortTitle->signInDialog();
    double height = std::round(alert->frame().size.height);
    // The half point for odd heights keeps the edges on whole points: 181 gives a top of 140.5 -
    // 90.5 = 50, and 158 gives 140 - 79 = 61. The cast is there because the remainder needs an
    // integer.
    EXPECT_EQ(alert->center().y, static_cast<long long>(height) % 2 ? 140.5 : 140);
    // The first alert is closed and settled before the second dialog is shown, so the two do not
    // compete for the screen or the keyboard.
    shortTitle->signInDialogShouldClosed();
    settle();

    // A prompt one line wider than 190 points: the fields go 20 lower, and 10 more after a
    // portrait re-lay of the title.
    auto wide = makeDialog(false, std::nullopt, "An unusually long prompt for this alert");
    auto wideAlert = wide->signInDialog();
    // The frames below hold for a title between 190 and 380 points wide. Asserting it first makes
    // a change in text measurement fail here and not as a puzzling frame.
    ASSERT_EQ(std::floor(wide->titleStringSize().width / 190), 1);
    wideAlert->setTitle(u"changed");  // forces the re-lay when it is shown
    wide->showWithParentViewController(root(), false);
    EXPECT_EQ(wideAlert->title(), wide->titleField());
    // 48 + 20 for the extra line + 10 for the re-lay = 78, and the password field follows 30 lower
    // at 108.
    EXPECT_EQ(wide->accountNameField()->frame(), orvo::Rect::make(12, 78, 260, 30));
    EXPECT_EQ(wide->passwordField()->frame(), orvo::Rect::make(12, 108, 260, 30));
}

TEST_F(LegacyAlertTest, LandscapeCutsLongTitlesAndRotationSetsHeightsAndMovesButtons) {
    // The rotation comes before the dialogs are made, because the title is already cut when
    // makeDialog() returns; none of these dialogs is shown.
    driver::rotate(orvo::Orientation::landscapeLeft);
    struct Case {
        std::string prompt;
        std::u16string title;
    };
    // The line breaks are added after the cut and do not count towards its length. In the last row
    // the cut would fall inside a surrogate pair, so the whole pair goes and the ellipsis follows
    // the last W before it.
    const Case cases[] = {
        {"WWWWWWWWWWWWWWWWWWWW", u"WWWWWWWWWWWWWWWWWWWW\n\n\n"},  // 20 characters stay
        {"WWWWWWWWWWWWWWWWWWWWW", u"WWWWWWWWWWWWWWWWWWW\u2026\n\n\n"},
        {"WWWWWWWWWWWWWWWWWW\U0001F600WW", u"WWWWWWWWWWWWWWWWWW\u2026\n\n\n"},
    };
    for (const auto& c : cases) {
        auto dialog = makeDialog(false, "jd", c.prompt);
        EXPECT_EQ(dialog->signInDialog()->title(), c.title);
    }

    driver::rotate(orvo::Orientation::portrait);
    auto dialog = makeDialog(false, "jd");
    dialog->showWithParentViewController(root(), false);
    auto alert = dialog->signInDialog();
    auto cancel = alert->buttonAtIndex(0);
    // Height and button position are read before any rotation, since the expected positions are
    // relative: a button moves by the change in height and so keeps its distance from the bottom
    // edge.
    double before = alert->frame().size.height;
    double buttonY = cancel->frame().minY();
    orvo::Point center = alert->center();
    driver::rotate(orvo::Orientation::landscapeRight);
    EXPECT_EQ(alert->frame().size.height, 158);
    EXPECT_EQ(cancel->frame().minY(), buttonY + 158 - before);
    EXPECT_EQ(alert->center(), center);
    EXPECT_EQ(dialog->passwordField()->frame(), orvo::Rect::make(12, 64, 260, 30));
    // Repeating the orientation must not apply the height difference a second time, or the buttons
    // would drift away from the bottom edge.
    driver::rotate(orvo::Orientation::landscapeRight);  // unchanged: nothing moves
    EXPECT_EQ(cancel->frame().minY(), buttonY + 158 - before);
    driver::rotate(orvo::Orientation::portrait);
    EXPECT_EQ(alert->frame().size.height, 181);
    // From 158 back to 181 the buttons move down by 23. Both moves together equal a single one
    // from the first height, so turning back and forth adds no error.
    EXPECT_EQ(cancel->frame().minY(), buttonY + 181 - before);
}

TEST_F(LegacyAlertTest, KeyboardComesBackToItsFieldAfterAFadeAndEmptySignInIsRefused) {
    auto dialog = makeDialog(false, std::nullopt);
    dialog->showWithParentViewController(root(), false);
    auto alert = dialog->signInDialog();
    // Nothing is focused first: showing the alert has already put the focus into the empty account
    // field.
    ASSERT_TRUE(driver::type(u"jd").ok());
    ASSERT_TRUE(driver::pressReturn().ok());  // the account field's return moves on
    EXPECT_TRUE(dialog->passwordField()->isFirstResponder());
    // Full transparency takes the keyboard down and notes which field had it. Becoming visible
    // again returns the focus and clears the note, so a later fade cannot restore an outdated
    // field.
    alert->setAlpha(0);
    EXPECT_EQ(window().firstResponder(), nullptr);
    EXPECT_EQ(dialog->currentFirstResponder(), HXMSonvaleSignInDialog::kPasswordResponder);
    alert->setAlpha(1);
    EXPECT_TRUE(dialog->passwordField()->isFirstResponder());
    EXPECT_EQ(dialog->currentFirstResponder(), HXMSonvaleSignInDialog::kNoResponder);

    // The account is filled, so the empty password alone blocks the button. The refused press must
    // leave the alert open and the typed name in place.
    EXPECT_FALSE(driver::tapButton(*alert, 1).ok());  // empty password: no press
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(dialog->accountNameField()->text(), u"jd");
    EXPECT_TRUE(flow().take().empty());
    ASSERT_TRUE(driver::type(u"pw").ok());
    ASSERT_TRUE(driver::tapButton(*alert, 1).ok());
    EXPECT_EQ(flow().take(), std::vector<std::string>{"signIn"});
    EXPECT_FALSE(alert->isVisible());
}

}  // namespace
