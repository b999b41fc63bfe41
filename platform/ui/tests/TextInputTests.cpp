// A person's input through the drivers: focus, typing, pasting, clearing, return, and taps on
// controls, with the delegate's answers deciding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Describe.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Refuses any change that would make the text longer than `limit` units; records the calls.
class LimitingDelegate : public TextFieldDelegate {
public:
    explicit LimitingDelegate(std::size_t limit) : limit_(limit) {}

    // Checks the length the text would have after the change. With 4 units and a limit of 4, one
    // more gives 4 - 0 + 1 = 5 and is refused, while two units for two give 4 - 2 + 2 = 4 and
    // pass.
    bool textFieldShouldChangeCharacters(TextField& field, TextRange range,
                                         std::u16string_view replacement) override {
        calls.push_back("change@" + std::to_string(range.location));
        return field.text().size() - range.length + replacement.size() <= limit_;
    }
    // The question is recorded before the answer, so a refused clearing shows in `calls` as well.
    bool textFieldShouldClear(TextField&) override {
        calls.push_back("clear");
        return allowClear;
    }
    bool textFieldShouldReturn(TextField&) override {
        calls.push_back("return");
        return true;
    }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("begin"); }
    void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }

    std::vector<std::string> calls;
    bool allowClear = true;

private:
    std::size_t limit_;
};

class TextInputTest : public testing::UiTest {
protected:
    // The clear button is set to show only while editing. Some tests pass no delegate, which
    // leaves the field to its own answers.
    std::shared_ptr<TextField> addField(const std::shared_ptr<TextFieldDelegate>& delegate) {
        auto field = std::make_shared<TextField>(Rect::make(10, 10, 100, 30));
        field->setDelegate(delegate);
        field->setClearButtonMode(ClearButtonMode::whileEditing);
        host().addSubview(field);
        return field;
    }
};

TEST_F(TextInputTest, TypingPastingAndReplacingGoThroughTheDelegate) {
    auto delegate = std::make_shared<LimitingDelegate>(4);
    auto field = addField(delegate);
    int changes = 0;
    // Listens to this one field only, so the count holds just its own changes.
    auto token = NotificationCenter::defaultCenter()->addObserver(
        TextField::kTextDidChangeNotification, field, nullptr, [&](auto&) { ++changes; });

    EXPECT_FALSE(driver::type(u"a").ok());  // nothing has the focus yet
    ASSERT_TRUE(driver::focus(*field).ok());
    EXPECT_TRUE(field->isEditing());
    // The delegate is asked once per keystroke, at 0, 1 and 2. The pair counts as two units, 2 + 2
    // = 4, which just fits; asked half by half, it could be cut in two at the limit.
    ASSERT_TRUE(driver::type(u"ab\U0001F600").ok());  // the pair is one keystroke
    EXPECT_EQ(field->text(), u"ab\U0001F600");
    EXPECT_EQ(field->selectedRange(), (TextRange{4, 0}));
    EXPECT_FALSE(driver::type(u"c").ok());  // a fifth unit is refused
    EXPECT_FALSE(driver::paste(u"xyz").ok());
    EXPECT_EQ(field->text(), u"ab\U0001F600");
    ASSERT_TRUE(driver::replace({0, 2}, u"xy").ok());  // the limit applies to the result
    EXPECT_EQ(field->text(), u"xy\U0001F600");
    EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
    // The range would end at 3 + 2 = 5 in a text of 4 units. It is refused before the delegate is
    // asked, so there is no "change@3" in the calls.
    EXPECT_FALSE(driver::replace({3, 2}, u"").ok());  // past the end
    EXPECT_EQ(changes, 4);                            // a, b, the pair, the replacement

    field->setText(u"set");  // the program's change: no question, no notification
    EXPECT_EQ(field->selectedRange(), (TextRange{3, 0}));
    EXPECT_EQ(changes, 4);
    // The two entries at 4 are the refused "c" and the refused paste, which is asked about once as
    // a whole. The last one, at 0, is the replacement.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"begin", "change@0", "change@1", "change@2", "change@4",
                                        "change@4", "change@0"}));
}

TEST_F(TextInputTest, ClearButtonAndReturnKey) {
    auto delegate = std::make_shared<LimitingDelegate>(10);
    auto field = addField(delegate);
    field->setText(u"abc");
    EXPECT_FALSE(driver::tapClear(*field).ok());  // shown only while editing
    ASSERT_TRUE(driver::focus(*field).ok());
    delegate->allowClear = false;
    EXPECT_FALSE(driver::tapClear(*field).ok());
    EXPECT_EQ(field->text(), u"abc");
    delegate->allowClear = true;
    ASSERT_TRUE(driver::tapClear(*field).ok());
    EXPECT_EQ(field->text(), u"");
    EXPECT_FALSE(driver::tapClear(*field).ok());  // nothing left to clear
    ASSERT_TRUE(driver::pressReturn().ok());
    // The first "clear" is the one the delegate refused and the second the one it allowed. The
    // taps without a button to hit, before the focus and on the empty text, never reached the
    // delegate.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin", "clear", "clear", "return"}));
}

TEST_F(TextInputTest, OneFirstResponderPerWindowAndOnlyReachableFieldsTakeIt) {
    auto delegate = std::make_shared<LimitingDelegate>(10);
    auto first = addField(delegate);
    auto second = addField(delegate);
    ASSERT_TRUE(driver::focus(*first).ok());
    ASSERT_TRUE(driver::focus(*second).ok());
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_FALSE(first->isEditing());
    EXPECT_EQ(window().firstResponder(), second);
    // Focusing the second field ends the editing of the first before its own begins, and both
    // report to the same delegate.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin", "end", "begin"}));

    struct Case {
        const char* name;
        void (*spoil)(TextField&);
    };
    // Each case spoils one condition that a field needs to take the focus. The lambdas capture
    // nothing, so they convert to plain function pointers.
    const Case cases[] = {
        {"disabled", [](TextField& f) { f.setEnabled(false); }},
        {"hidden", [](TextField& f) { f.setHidden(true); }},
        {"transparent", [](TextField& f) { f.setAlpha(0); }},
        {"no touches", [](TextField& f) { f.setUserInteractionEnabled(false); }},
        {"outside the window", [](TextField& f) { f.removeFromSuperview(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new field, so what one case spoils does not reach the next.
        auto field = addField(nullptr);
        c.spoil(*field);
        EXPECT_FALSE(driver::focus(*field).ok());
        EXPECT_FALSE(field->isFirstResponder());
    }
    // The window must not keep a first responder that is no longer in it, or typing would go to a
    // field nobody can see.
    second->removeFromSuperview();  // leaving the window gives up the focus
    EXPECT_EQ(window().firstResponder(), nullptr);
}

TEST_F(TextInputTest, ControlsKeepOneRegistrationPerActionAndTapThroughTheirEvents) {
    auto button = std::make_shared<Button>(Rect::make(0, 0, 80, 40));
    host().addSubview(button);
    std::vector<std::string> sent;
    int target = 0;
    // The name is captured by value because the parameter is gone when the handler runs; `sent` is
    // captured by reference and outlives the button's use.
    auto record = [&](const char* name) { return [&, name](Control&) { sent.push_back(name); }; };
    button->addTarget(&target, "down", kTouchDown, record("down"));
    button->addTarget(&target, "down", kTouchDown, record("down again"));  // already wired
    // One registration serves both events, so a release inside and a release outside each send
    // "up" once.
    button->addTarget(&target, "up", kTouchUpInside | kTouchUpOutside, record("up"));
    EXPECT_EQ(button->actionsForTarget(&target, kTouchDown), std::vector<std::string>{"down"});

    ASSERT_TRUE(driver::tap(*button).ok());
    ASSERT_TRUE(driver::pressAndReleaseOutside(*button).ok());
    EXPECT_EQ(sent, (std::vector<std::string>{"down", "up", "down", "up"}));

    // Takes away just one of the two events; the registration stays in force for the other.
    button->removeTarget(&target, "up", kTouchUpOutside);
    EXPECT_EQ(button->actionsForTarget(&target, kTouchUpInside), std::vector<std::string>{"up"});
    EXPECT_TRUE(button->actionsForTarget(&target, kTouchUpOutside).empty());
    button->removeTarget(&target, "", kAllEvents);
    EXPECT_TRUE(button->allTargets().empty());

    button->setEnabled(false);
    EXPECT_FALSE(driver::tap(*button).ok());
    BarButtonItem item(u"Done");
    item.setTargetAction(&target, "done", [&](BarButtonItem&) { sent.push_back("item"); });
    item.setEnabled(false);
    EXPECT_FALSE(driver::tap(item).ok());
    item.setEnabled(true);
    ASSERT_TRUE(driver::tap(item).ok());
    // The item was tapped twice, but the disabled one sent nothing.
    EXPECT_EQ(sent.back(), "item");
}

TEST_F(TextInputTest, DescribeDumpsTheTreeIndented) {
    auto field = addField(nullptr);
    field->setTag(7);
    field->setSecureTextEntry(true);
    field->setText(u"pw");
    auto label = std::make_shared<Label>(Rect::make(1, 2, 3, 4));
    label->setText(u"Name");
    field->addSubview(label);
    ASSERT_TRUE(driver::focus(*field).ok());
    // Shown after the field has the focus, to put the alert beside the host view in the dump. It
    // is centred: (320 - 284) / 2 = 18 and (480 - 116) / 2 = 182.
    AlertView::make(u"Title", u"Text", nullptr, u"Cancel", {u"OK"})->show();
    // The secure text appears as one asterisk per character, so the dump gives its length but not
    // its content. Child frames are relative to their parent, as the second button shows: 146 +
    // 127 = 273, which is 11 short of the alert's width.
    EXPECT_EQ(describe(window()),
              "Window (0, 0, 320, 480)\n"
              "  View (0, 0, 320, 480)\n"
              "    TextField (10, 10, 100, 30) \"**\" editing caret=2 tag=7 focused\n"
              "      Label (1, 2, 3, 4) \"Name\" System 17 no-touch\n"
              "  AlertView (18, 182, 284, 116) \"Title\" \"Text\"\n"
              "    Button (11, 72, 127, 40) \"Cancel\"\n"
              "    Button (146, 72, 127, 40) \"OK\"\n");
}

}  // namespace
}  // namespace orvo
