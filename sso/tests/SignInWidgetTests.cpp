// The sign-in widget: its layout in both variants, the password limit, the return key and focus,
// enabling and disabling, clearing, and one level of undo and redo per field, all through a
// person's input into a widget laid into the key window.
#include <gtest/gtest.h>

#include "platform/ui/Describe.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Utf16.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/core/HXMRealms.h"
#include "sso/signin/HXMSignInWidget.h"
#include "sso/tests/SignInTestSupport.h"
#include "sso/tests/SsoSandbox.h"

namespace {

namespace driver = orvo::driver;
using orvo::Rect;

class WidgetOwner : public HXMSignInWidgetDelegate {
public:
    bool shouldAuthenticateOnUserInput() override { return authenticate; }
    void onSignIn(HXMSignInWidget&) override { calls.push_back("signIn"); }
    void onRecallo(HXMSignInWidget&) override { calls.push_back("recallo"); }

    bool authenticate = true;
    std::vector<std::string> calls;
};

class SignInWidgetTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        owner_ = std::make_shared<WidgetOwner>();
        // The tests that use this shared widget run on the modern variant; the layout test builds
        // its own widgets to cover both.
        widget_ = HXMSignInWidget::widgetForModernSystem(true);
        widget_->setDelegate(owner_);
        host().addSubview(widget_->table());
    }

    HXMSignInWidget& widget() { return *widget_; }
    WidgetOwner& owner() { return *owner_; }
    orvo::TextField& account() { return *widget_->accountField(); }
    orvo::TextField& password() { return *widget_->passwordField(); }
    // Undo and redo go through the field's own undo manager, the way a person's gesture would, and
    // not through a method of the widget.
    void undo(orvo::TextField& field) { field.undoManager()->undo(); }
    void redo(orvo::TextField& field) { field.undoManager()->redo(); }

private:
    // Members are destroyed in reverse order, so being declared first keeps the sandbox in place
    // until the widget and its owner are gone.
    SsoSandbox sandbox_;  // the recovery question's test writes the realm settings
    std::shared_ptr<WidgetOwner> owner_;
    std::shared_ptr<HXMSignInWidget> widget_;
};

TEST_F(SignInWidgetTest, LayoutOfBothVariants) {
    struct Case {
        bool modern;
        double tableHeight, separatorLeft;
        orvo::Font accountLabelFont, fieldFont, passwordLabelFont;
    };
    const orvo::Font standard = orvo::Font::systemFont(orvo::Font::kLabelFontSize);
    const orvo::Font bold16 = orvo::Font::boldSystemFont(16);
    // The variants differ in table height, separator inset and label fonts. The fields use the
    // standard font in both, so only the labels turn bold in the legacy one.
    const Case cases[] = {
        {true, 122, 8, standard, standard, standard},
        {false, 112, 15, bold16, standard, bold16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modern ? "modern" : "legacy");
        auto widget = HXMSignInWidget::widgetForModernSystem(c.modern);
        auto& table = *widget->table();
        EXPECT_EQ(table.frame(), Rect::make(0, 0, 320, c.tableHeight));
        EXPECT_EQ(table.style(), orvo::TableViewStyle::grouped);
        EXPECT_FALSE(table.isScrollEnabled());
        EXPECT_FALSE(table.showsVerticalScrollIndicator());
        EXPECT_FALSE(table.showsHorizontalScrollIndicator());
        EXPECT_EQ(table.backgroundColor(), orvo::kClearColor);
        EXPECT_EQ(table.separatorInset().left, c.separatorLeft);
        EXPECT_EQ(table.numberOfRows(0), 2u);
        // The table must hand out the very cells the widget holds. With other cells, the widget's
        // field accessors would point at fields that are not on screen.
        EXPECT_EQ(table.cellForRow({0, 0}), widget->accountEditCell());
        EXPECT_EQ(table.cellForRow({0, 1}), widget->passwordEditCell());

        auto& accountCell = *widget->accountEditCell();
        EXPECT_EQ(accountCell.reuseIdentifier(), "HXMAccountCell");
        EXPECT_EQ(accountCell.selectionStyle(), orvo::TableViewCellSelectionStyle::none);
        const auto& accountRow = accountCell.contentView()->subviews();
        ASSERT_EQ(accountRow.size(), 2u);  // the label, then the field
        EXPECT_EQ(accountRow[0], widget->accountLabel());
        EXPECT_EQ(accountRow[1], widget->accountField());
        auto& label = *widget->accountLabel();
        EXPECT_EQ(label.frame(), Rect::make(8, 7, 120, 30));
        EXPECT_EQ(label.text(), u"Tolvane ID");
        EXPECT_EQ(label.font(), c.accountLabelFont);
        auto& field = *widget->accountField();
        // The field starts where the label ends, 8 + 120 = 128, and both end at the same height: 7
        // + 30 and 6 + 31 are both 37.
        EXPECT_EQ(field.frame(), Rect::make(128, 6, 168, 31));
        EXPECT_EQ(field.tag(), kHXMAccountTextFieldTag);
        EXPECT_EQ(field.placeholder(), u"jane.doe");
        EXPECT_EQ(field.returnKeyType(), orvo::kReturnKeyNext);
        EXPECT_EQ(field.keyboardType(), orvo::KeyboardType::email);
        EXPECT_EQ(field.autocapitalizationType(), orvo::Autocapitalization::none);
        EXPECT_EQ(field.autocorrectionType(), orvo::Autocorrection::no);
        EXPECT_EQ(field.clearButtonMode(), orvo::ClearButtonMode::whileEditing);
        EXPECT_EQ(field.font(), c.fieldFont);
        EXPECT_FALSE(field.isSecureTextEntry());

        auto& passwordCell = *widget->passwordEditCell();
        EXPECT_EQ(passwordCell.reuseIdentifier(), "HXMPasswordCell");
        // The label is looked up by its tag, and the cast gives null if the tag is missing or
        // belongs to another kind of view. The assertion below must therefore come before the
        // label is used.
        auto passwordLabel =
            std::dynamic_pointer_cast<orvo::Label>(passwordCell.viewWithTag(kHXMPasswordLabelTag));
        ASSERT_TRUE(passwordLabel);
        EXPECT_EQ(passwordCell.contentView()->subviews()[0], passwordLabel);
        EXPECT_EQ(passwordLabel->frame(), Rect::make(8, 7, 120, 30));
        EXPECT_EQ(passwordLabel->text(), u"Password");
        EXPECT_EQ(passwordLabel->font(), c.passwordLabelFont);
        auto& secret = *widget->passwordField();
        EXPECT_EQ(passwordCell.viewWithTag(kHXMPasswordTextFieldTag), widget->passwordField());
        EXPECT_EQ(secret.frame(), Rect::make(128, 6, 168, 31));
        EXPECT_EQ(secret.placeholder(), u"Required");
        EXPECT_TRUE(secret.isSecureTextEntry());
        EXPECT_EQ(secret.returnKeyType(), orvo::kReturnKeyGo);
        // The return key stays available on an empty password, so the key itself does not hold
        // back an incomplete sign-in.
        EXPECT_FALSE(secret.enablesReturnKeyAutomatically());
        EXPECT_EQ(secret.font(), c.fieldFont);

        // Moving the widget must change its origin only; the height check below catches a move
        // that resizes the table.
        widget->setPosition({12, 34});
        EXPECT_EQ(widget->position(), (orvo::Point{12, 34}));
        EXPECT_EQ(table.frame().size.height, c.tableHeight);
    }
}

// The limit counts UTF-16 units of the text that would result from an edit, whether it is typed,
// pasted or replaced. An edit that would go over is refused as a whole, never shortened to fit.
TEST_F(SignInWidgetTest, PasswordStopsAtThirtyTwoUnits) {
    ASSERT_TRUE(driver::focus(password()).ok());
    const std::u16string thirtyOne(31, u'a');
    ASSERT_TRUE(driver::type(thirtyOne).ok());
    EXPECT_FALSE(driver::type(u"\U0001F600").ok());  // two units: 33
    EXPECT_EQ(password().text(), thirtyOne);
    // 31 + 1 = 32 is still allowed, so the limit is inclusive; the next unit is refused whichever
    // way it arrives.
    ASSERT_TRUE(driver::type(u"b").ok());
    EXPECT_FALSE(driver::type(u"c").ok());
    EXPECT_FALSE(driver::paste(u"d").ok());
    EXPECT_EQ(password().text().size(), 32u);
    EXPECT_EQ(widget().editingModel().passwordText, thirtyOne + u"b");
    EXPECT_EQ(widget().editingModel().passwordFieldCursorPosition, 32u);
    // Replacing two units by two leaves 32 and passes. Replacing one by two would give 33 and is
    // refused, although the replacement text itself is short.
    ASSERT_TRUE(driver::replace({0, 2}, u"xy").ok());  // the result is what counts
    EXPECT_FALSE(driver::replace({0, 1}, u"xy").ok());
    // The model shows the accepted edit alone: 2 + 29 + 1 = 32 units, with the caret after the
    // inserted "xy" and not at the end of the text.
    EXPECT_EQ(widget().editingModel().passwordText, u"xy" + std::u16string(29, u'a') + u"b");
    EXPECT_EQ(widget().editingModel().passwordFieldCursorPosition, 2u);

    ASSERT_TRUE(driver::focus(account()).ok());  // the account name has no limit
    ASSERT_TRUE(driver::paste(std::u16string(40, u'n')).ok());
    EXPECT_EQ(widget().editingModel().accountNameText.size(), 40u);
}

TEST_F(SignInWidgetTest, ReturnKeyMovesTheFocusAndSignsInOnlyWhenAskedTo) {
    struct Case {
        const char* name;
        std::u16string accountText;
        bool authenticate;
        std::vector<std::string> calls;
        bool passwordKeepsFocus;
    };
    // The cases separate two decisions. Whether the delegate is told depends on its own answer as
    // well as on filled fields; whether the focus leaves depends on the filled fields alone. So
    // the second case drops the keyboard without signing in, and the third keeps it.
    const Case cases[] = {
        {"filled, authenticating", u"jd", true, {"signIn"}, false},
        {"filled, not authenticating", u"jd", false, {}, false},
        {"empty account", u"", true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner and the widget are shared by all cases, so the calls of the case before must
        // go first.
        owner().calls.clear();
        owner().authenticate = c.authenticate;
        ASSERT_TRUE(driver::focus(account()).ok());
        // The range spans the whole text left by the case before, so "jd" is replaced and not
        // extended. For an empty replacement the driver's result is not required to be a success.
        ASSERT_TRUE(driver::replace({0, account().text().size()}, c.accountText).ok() ||
                    c.accountText.empty());
        ASSERT_TRUE(driver::pressReturn().ok());
        // Return in the account field moves on even when that field is empty; the missing name
        // matters only at the password's return.
        EXPECT_TRUE(password().isFirstResponder());
        ASSERT_TRUE(driver::replace({0, password().text().size()}, u"pw").ok());
        ASSERT_TRUE(driver::pressReturn().ok());
        EXPECT_EQ(owner().calls, c.calls);
        EXPECT_EQ(password().isFirstResponder(), c.passwordKeepsFocus);
    }
}

TEST_F(SignInWidgetTest, EnablingFocusesTheFieldToFillAndDisablingDropsTheFocus) {
    ASSERT_TRUE(driver::focus(password()).ok());
    // Disabling must take the focus away as well as disable the fields, or the keyboard would stay
    // up for a field that accepts no input.
    widget().disableControls(true);
    EXPECT_EQ(window().firstResponder(), nullptr);
    EXPECT_FALSE(account().isEnabled());
    EXPECT_FALSE(password().isEnabled());
    EXPECT_FALSE(driver::focus(account()).ok());

    widget().disableControls(false);  // empty account field
    EXPECT_TRUE(account().isFirstResponder());
    ASSERT_TRUE(driver::type(u"jd").ok());
    // This second round differs from the first only in the filled account field, so the new focus
    // target follows from the text and not from the field that had the focus before.
    widget().disableControls(true);
    widget().disableControls(false);  // filled account field
    EXPECT_TRUE(password().isFirstResponder());
    EXPECT_TRUE(account().isEnabled());
}

TEST_F(SignInWidgetTest, ClearButtonEmptiesTheModelAndRowsNeverSelect) {
    ASSERT_TRUE(driver::focus(password()).ok());
    ASSERT_TRUE(driver::type(u"secret").ok());
    ASSERT_TRUE(driver::tapClear(password()).ok());
    EXPECT_EQ(widget().editingModel().passwordText, u"");
    EXPECT_EQ(widget().editingModel().passwordFieldCursorPosition, 0u);
    // Resynchronising copies the model's text into the field. Had the clear button emptied the
    // field alone, "secret" would return here.
    widget().checkTextFields();
    EXPECT_EQ(password().text(), u"");

    EXPECT_FALSE(driver::tapRow(*widget().table(), {0, 0}).ok());
    EXPECT_FALSE(widget().table()->cellForRow({0, 0})->isHighlighted());
    EXPECT_EQ(widget().table()->selectedRow(), std::nullopt);
}

TEST_F(SignInWidgetTest, OneLevelOfUndoAndRedoPerField) {
    for (orvo::TextField* field : {&account(), &password()}) {
        SCOPED_TRACE(field->tag());
        // The text is set before editing begins, so "old" is what the field holds when the focus
        // arrives and what undo must restore. Typing "er" then makes "older", the text that redo
        // must bring back.
        field->setText(u"old");
        auto& model = widget().editingModel();
        ASSERT_TRUE(driver::focus(*field).ok());
        ASSERT_TRUE(driver::type(u"er").ok());
        undo(*field);
        EXPECT_EQ(field->text(), u"old");
        // The two model texts have different types; str() brings the password to the type of the
        // account name so that both branches agree.
        EXPECT_EQ(field == &account() ? model.accountNameText : model.passwordText.str(), u"old");
        undo(*field);  // one level: nothing more
        EXPECT_EQ(field->text(), u"old");
        redo(*field);
        EXPECT_EQ(field->text(), u"older");
        EXPECT_EQ(field == &account() ? model.accountNameText : model.passwordText.str(), u"older");
    }
    // Redo never carries the password's text over to the account field edited next.
    ASSERT_TRUE(driver::focus(account()).ok());
    redo(account());
    EXPECT_EQ(account().text(), u"older");
    ASSERT_TRUE(driver::focus(password()).ok());
    undo(password());
    ASSERT_TRUE(driver::focus(account()).ok());
    redo(account());
    EXPECT_EQ(account().text(), u"older");
}

TEST_F(SignInWidgetTest, RecoveryQuestionAsksBeforeTellingTheDelegate) {
    widget().onRecallo();
    auto alerts = orvo::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), u"");
    EXPECT_EQ(alerts[0]->message(), u"Would you like to visit iforgot.tolvane.com");
    EXPECT_EQ(alerts[0]->buttonTitle(0), u"Cancel");
    EXPECT_EQ(alerts[0]->buttonTitle(1), u"Recallo\u2026");
    // Button 0 closes the question without a word to the delegate. The second question below takes
    // the other button, and only then is the delegate told.
    ASSERT_TRUE(driver::tapButton(*alerts[0], 0).ok());
    EXPECT_TRUE(owner().calls.empty());
    widget().onRecallo();
    ASSERT_TRUE(driver::tapButton(*orvo::AlertView::visibleAlerts().at(0), 1).ok());
    EXPECT_EQ(owner().calls, std::vector<std::string>{"recallo"});
    // The question names the recovery host of the realm settings, as the string tables do.
    HXMRealmConfiguration::setValue(std::string("RecoveryHost-") + kProductionRealm,
                                    "recover.example.test");
    widget().onRecallo();
    EXPECT_EQ(orvo::AlertView::visibleAlerts().at(0)->message(),
              u"Would you like to visit recover.example.test");
}

}  // namespace
