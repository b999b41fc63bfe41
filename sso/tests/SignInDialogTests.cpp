// The sign-in dialog base: its state machine, the sign-in action and the resynchronisation and
// undo of its own fields.
#include <gtest/gtest.h>

#include "platform/ui/Utf16.h"
#include "sso/signin/HXMSignInDialog.h"
#include "sso/signin/HXMSignInWidget.h"
#include "sso/tests/SignInTestSupport.h"

namespace {

using SignInDialogTest = SignInTest;

// The twenty rows cross five start states with four steps, so no pair is left out. A "will" step
// is silent when that side is already reached or announced (enable from 1 or 3, disable from 2 or
// 4), while a "did" step is silent only from its own end state, 1 or 2. Thus 3 with didEnable
// still tells the delegate and moves to 1.
TEST_F(SignInDialogTest, StateMachineFollowsItsTransitionTable) {
    enum Step { willEnable, willDisable, didEnable, didDisable };
    struct Case {
        std::int64_t state;
        Step step;
        const char* message;  // empty: no message and no move
        std::int64_t after;
    };
    const Case cases[] = {
        {0, willEnable, "willEnable", 3},
        {0, willDisable, "willDisable", 4},
        {0, didEnable, "didEnable", 1},
        {0, didDisable, "didDisable", 2},
        {1, willEnable, "", 1},
        {1, willDisable, "willDisable", 4},
        {1, didEnable, "", 1},
        {1, didDisable, "didDisable", 2},
        {2, willEnable, "willEnable", 3},
        {2, willDisable, "", 2},
        {2, didEnable, "didEnable", 1},
        {2, didDisable, "", 2},
        {3, willEnable, "", 3},
        {3, willDisable, "willDisable", 4},
        {3, didEnable, "didEnable", 1},
        {3, didDisable, "didDisable", 2},
        {4, willEnable, "willEnable", 3},
        {4, willDisable, "", 4},
        {4, didEnable, "didEnable", 1},
        {4, didDisable, "didDisable", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " step " << c.step);
        auto dialog = std::make_shared<HXMSignInDialog>();
        dialog->setDelegate(flowPointer());
        // The state is set directly, so a row does not depend on the steps that would normally
        // lead there. The exact comparison below also proves that this setter tells the delegate
        // nothing.
        dialog->setSignInDialogState(c.state);
        bool disabling = c.step == willDisable || c.step == didDisable;
        if (c.step == willEnable || c.step == willDisable) {
            dialog->controlsWillChangeState(disabling);
        } else {
            dialog->controlsDidChangeState(disabling);
        }
        // A silent step must give an empty list, not a list holding one empty string. Taking the
        // calls also clears the shared recorder, so the next row starts from nothing.
        EXPECT_EQ(flow().take(), std::string(c.message).empty()
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{c.message});
        EXPECT_EQ(dialog->signInDialogState(), c.after);
    }
    // Without a delegate the state still moves.
    auto alone = std::make_shared<HXMSignInDialog>();
    alone->controlsDidChangeState(true);
    EXPECT_EQ(alone->signInDialogState(), HXMSignInDialog::kStateDisabled);
}

// The request receives the name without outer blanks and in lower case, while the delegate
// receives the password with its blanks and capitals intact: " Pass Word " arrives unchanged. The
// no-break and ideographic spaces around the second name count as blanks too.
TEST_F(SignInDialogTest, SignInStoresTheTrimmedLowerCaseNameAndPassesThePasswordAsTyped) {
    struct Case {
        std::u16string typedName, password;
        std::string storedName;
    };
    const Case cases[] = {
        {u"  J.Doe@Example.COM\t", u" Pass Word ", "j.doe@example.com"},
        {u"\u00A0Zoë\u3000", u"p", "zoë"},
        {u" \t ", u"x", ""},              // blanks only: the flow rejects the empty name
        {u"\nName\n", u"p", "\nname\n"},  // line breaks are not blanks
    };
    for (const auto& c : cases) {
        auto dialog = std::make_shared<HXMSignInDialog>();
        // The request starts without a name, so whatever it holds afterwards was put there by the
        // sign-in action.
        auto request = makeRequest(std::nullopt);
        dialog->setRequest(request);
        dialog->setDelegate(flowPointer());
        dialog->widget()->accountField()->setText(c.typedName);
        dialog->widget()->passwordField()->setText(c.password);
        dialog->onSignIn();
        EXPECT_EQ(request->userName(), c.storedName);
        // Passwords pile up over the cases because take() clears only the calls; the last one
        // belongs to this case. The assertion stops the test before back() could be used on an
        // empty vector.
        ASSERT_FALSE(flow().passwords.empty());
        EXPECT_EQ(flow().passwords.back(), orvo::toUtf8(c.password));
        // The base's enabling only reaches the widget: no state messages.
        EXPECT_EQ(flow().take(), std::vector<std::string>{"signIn"});
    }
}

TEST_F(SignInDialogTest, OwnFieldsResynchroniseAndUndoOnTheirModel) {
    auto dialog = std::make_shared<HXMSignInDialog>();
    auto account = std::make_shared<orvo::TextField>();
    auto password = std::make_shared<orvo::TextField>();
    dialog->setAccountNameField(account);
    dialog->setPasswordField(password);
    // A reference, not a copy: the assignments below must reach the model that the dialog itself
    // reads.
    auto& model = dialog->editingModel();

    dialog->checkTextFields();  // no model text against empty fields: nothing changes
    EXPECT_EQ(account->text(), u"");
    model.accountNameText = u"abc";
    // Position 1 in "abc" puts the caret between a and b, seen below as the range {1, 0} with
    // nothing selected.
    model.accountNameFieldCursorPosition = 1;
    model.passwordText = u"pw";
    model.passwordFieldCursorPosition = 9;  // beyond the text: the caret stays where it went
    dialog->checkTextFields();
    EXPECT_EQ(account->text(), u"abc");
    EXPECT_EQ(account->selectedRange(), (orvo::TextRange{1, 0}));
    EXPECT_EQ(password->text(), u"pw");
    EXPECT_EQ(password->selectedRange(), (orvo::TextRange{2, 0}));

    dialog->undoManagerDidUndo();  // no field has begun editing
    EXPECT_EQ(password->text(), u"pw");
    // These two values stand in for a real editing session: which field was edited and what it
    // held before. Undo needs both, and it must put the old text into the field and the model
    // together, or the next resynchronisation would bring "pw" back.
    model.undoRedoField = HXMSignInEditingModel::kPasswordField;
    model.textFieldValueBeforeEditing = u"p";
    dialog->undoManagerDidUndo();
    EXPECT_EQ(password->text(), u"p");
    EXPECT_EQ(model.passwordText, u"p");
    dialog->undoManagerDidUndo();  // one level only
    EXPECT_EQ(password->text(), u"p");
    dialog->undoManagerDidRedo();
    EXPECT_EQ(password->text(), u"pw");
    EXPECT_EQ(model.passwordText, u"pw");
    // The password still holds "pw", so the account text alone changes the answer here.
    account->setText(u"");
    EXPECT_FALSE(dialog->shouldSignIn());
    account->setText(u"a");
    EXPECT_TRUE(dialog->shouldSignIn());
    dialog->setAccountNameField(nullptr);  // no account field: the password alone decides
    account->setText(u"");
    EXPECT_TRUE(dialog->shouldSignIn());
}

}  // namespace
