// The keyboard's notifications as fields take and give up the focus; system sounds recorded by
// name with their completion on the main queue; bar items of the system.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SystemSound.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/tests/UiTestFixture.h"
#include "testing/support/TemporaryFolder.h"

namespace orvo {
namespace {

class KeyboardTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Subscribing after the base SetUp() records what the test itself causes. The handlers run
        // for all four names into one list, so the order of arrival can be checked across names.
        for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                                 kKeyboardWillHideNotification, kKeyboardDidHideNotification}) {
            tokens_.push_back(NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, nullptr,
                [this](const Notification& notification) { heard_.push_back(notification); }));
        }
    }
    // Gives a field 30 points high in the host view; tests choose y so that fields do not overlap,
    // such as 0 and 40.
    std::shared_ptr<TextField> field(double y) {
        auto made = std::make_shared<TextField>(Rect::make(0, y, 200, 30));
        host().addSubview(made);
        return made;
    }
    // Returns the names heard since the last call and empties the list, so each expectation covers
    // one step only. Anything read from heard_, such as the frames, has to be read before this
    // call.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& notification : heard_) {
            out.push_back(notification.name);
        }
        heard_.clear();
        return out;
    }

    // Kept as a member so that the tokens last as long as the fixture, whose heard_ the handlers
    // write to through this.
    std::vector<ObserverToken> tokens_;
    std::vector<Notification> heard_;
};

TEST_F(KeyboardTest, ComesUpWithTheFirstFieldStaysBetweenFieldsAndGoesWithTheLast) {
    auto first = field(0);
    auto second = field(40);
    ASSERT_TRUE(driver::focus(*first).ok());
    // This has to be an ASSERT, since the next lines index heard_ and would read past its end if
    // no notification had come.
    ASSERT_EQ(heard_.size(), 2u);
    // The keyboard is 216 high and starts just below the 480-point screen, then ends with its
    // bottom on the screen's edge: 480 - 216 = 264. Hiding swaps the two frames.
    EXPECT_EQ(Keyboard::frameBegin(heard_[0]), Rect::make(0, 480, 320, 216));
    EXPECT_EQ(Keyboard::frameEnd(heard_[0]), Rect::make(0, 264, 320, 216));
    EXPECT_EQ(names(), (std::vector<std::string>{kKeyboardWillShowNotification,
                                                 kKeyboardDidShowNotification}));

    ASSERT_TRUE(driver::focus(*second).ok());
    EXPECT_TRUE(names().empty()) << "moving between fields keeps the keyboard up";

    ASSERT_TRUE(second->resignFirstResponder());
    ASSERT_EQ(heard_.size(), 2u);
    EXPECT_EQ(Keyboard::frameBegin(heard_[0]), Rect::make(0, 264, 320, 216));
    EXPECT_EQ(Keyboard::frameEnd(heard_[0]), Rect::make(0, 480, 320, 216));
    EXPECT_EQ(names(), (std::vector<std::string>{kKeyboardWillHideNotification,
                                                 kKeyboardDidHideNotification}));

    ASSERT_TRUE(driver::focus(*first).ok());
    // Drops the two show notifications, so that the check after the removal sees only the hide
    // pair.
    names();
    first->removeFromSuperview();
    EXPECT_EQ(names(), (std::vector<std::string>{kKeyboardWillHideNotification,
                                                 kKeyboardDidHideNotification}))
        << "a focused field that leaves the window takes the keyboard down";
    EXPECT_EQ(Keyboard::frameBegin(Notification{}), Rect{}) << "no frame in the notification";
}

using SystemSoundTest = testing::UiTest;

TEST_F(SystemSoundTest, PlayedSoundsAreRecordedByNameAndFinishOnTheMainQueue) {
    // Sounds and the list of played names are reached through static calls and outlive a test, so
    // they are reset before and again at the end.
    SystemSound::resetForTesting();
    orvo::testing::TemporaryFolder folder;
    const auto file = folder.path() / "whoosh.caf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before create() looks at it.
    std::ofstream(file) << "caff";
    EXPECT_FALSE(SystemSound::create(folder.path() / "missing.caf").ok());
    EXPECT_FALSE(SystemSound::create(folder.path()).ok()) << "a folder is no sound";

    auto sound = SystemSound::create(file);
    ASSERT_TRUE(sound.ok());
    EXPECT_NE(sound.value(), 0u);
    // The completion holds a reference to this vector and runs later, from settle(), so the vector
    // must still be alive then.
    std::vector<std::uint32_t> finished;
    ASSERT_TRUE(SystemSound::setCompletion(sound.value(), [&finished](std::uint32_t id) {
                    finished.push_back(id);
                }).ok());
    ASSERT_TRUE(SystemSound::play(sound.value()).ok());
    EXPECT_EQ(SystemSound::played(), (std::vector<std::string>{"whoosh.caf"}));
    EXPECT_TRUE(finished.empty()) << "the completion waits for the main queue";
    // Lets the main queue run. Until then play() has recorded the name, but the completion has not
    // been called.
    settle();
    EXPECT_EQ(finished, (std::vector<std::uint32_t>{sound.value()}));

    ASSERT_TRUE(SystemSound::dispose(sound.value()).ok());
    EXPECT_FALSE(SystemSound::isRegistered(sound.value()));
    EXPECT_FALSE(SystemSound::play(sound.value()).ok());
    EXPECT_FALSE(SystemSound::dispose(sound.value()).ok());
    // Still the one successful play: the attempt with the disposed id was refused and left no
    // record, and disposing did not erase the earlier one.
    EXPECT_EQ(SystemSound::played().size(), 1u);
    SystemSound::resetForTesting();
}

TEST(BarButtonItemTest, SystemItemsCarryTheirKindAndWords) {
    struct Case {
        BarButtonItem::SystemItem item;
        std::u16string title;
        BarButtonItem::Style style;
    };
    // The icon items have an empty title and the word items carry their text; done is the one row
    // here with a style other than bordered.
    for (const Case& c : std::vector<Case>{
             {BarButtonItem::SystemItem::compose, u"", BarButtonItem::Style::bordered},
             {BarButtonItem::SystemItem::trash, u"", BarButtonItem::Style::bordered},
             {BarButtonItem::SystemItem::edit, u"Edit", BarButtonItem::Style::bordered},
             {BarButtonItem::SystemItem::done, u"Done", BarButtonItem::Style::done},
         }) {
        auto made = BarButtonItem::makeSystem(c.item);
        EXPECT_EQ(made->systemItem(), c.item);
        EXPECT_EQ(made->title(), c.title);
        EXPECT_EQ(made->style(), c.style);
    }
    auto disabled = BarButtonItem::makeSystem(BarButtonItem::SystemItem::compose);
    // Counts handler calls. The tap on the disabled item fails without reaching the handler, so
    // after both taps the count is 1, and enabling again needs no new setTargetAction().
    int taps = 0;
    disabled->setTargetAction(nullptr, "compose", [&taps](BarButtonItem&) { ++taps; });
    disabled->setEnabled(false);
    EXPECT_FALSE(driver::tap(*disabled).ok());
    disabled->setEnabled(true);
    EXPECT_TRUE(driver::tap(*disabled).ok());
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace orvo
