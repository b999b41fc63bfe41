// The application loop's order of events, layouts of scenes and transitions with their errors,
// alerts, navigation stacks and background tasks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/AlertController.h"
#include "platform/ui/ApplicationLoop.h"
#include "platform/ui/BackgroundTasks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Writes each callback into one list, so that a test can compare the order across different kinds
// of events and not just their number.
class RecordingDelegate : public ApplicationDelegate {
public:
    bool didFinishLaunching() override {
        events.push_back("launch");
        return true;
    }
    void didBecomeActive() override { events.push_back("active"); }
    void willResignActive() override { events.push_back("resign"); }
    void didEnterBackground() override { events.push_back("background"); }
    void willEnterForeground() override { events.push_back("foreground"); }
    std::vector<std::string> events;
};

TEST(ApplicationLoopTest, EventsOutOfOrderAreRefused) {
    auto& loop = ApplicationLoop::shared();
    // The loop is shared by the whole process, so the test resets it before and after; otherwise
    // it would start from the state that another test left.
    loop.resetForTesting();
    auto delegate = std::make_shared<RecordingDelegate>();
    loop.setDelegate(delegate);
    EXPECT_FALSE(loop.becomeActive().ok()) << "before the launch";
    EXPECT_FALSE(loop.openURL(*Url::parse("x://y"), "z").ok());
    ASSERT_TRUE(loop.launch(false).ok());
    EXPECT_FALSE(loop.resignActive().ok()) << "not active yet";
    ASSERT_TRUE(loop.becomeActive().ok());
    // One call from the active state yields two events, "resign" and then "background".
    ASSERT_TRUE(loop.enterBackground().ok());  // resigns first
    EXPECT_FALSE(loop.enterBackground().ok());
    ASSERT_TRUE(loop.enterForeground().ok());
    // The refused calls must leave no trace in this list. It also ends with "foreground" and no
    // second "active": coming back to the foreground does not activate the app by itself.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"launch", "active", "resign", "background", "foreground"}));
    int calls = 0;
    // RecordingDelegate does not override the callback for session events, so this reaches the
    // base class.
    ASSERT_TRUE(loop.deliverBackgroundSessionEvents("s", [&calls] { ++calls; }).ok());
    EXPECT_EQ(calls, 1) << "the default delegate calls the handler at once";
    loop.resetForTesting();
}

class SceneLayoutTest : public testing::UiTest {
protected:
    // Storyboard reads from a file, so the text takes a detour through one. The process id in the
    // name keeps test processes that run side by side from overwriting each other's layout.
    Result<std::shared_ptr<Storyboard>> load(const std::string& text) {
        const auto file = std::filesystem::temp_directory_path() /
                          ("orvo-layout-" + std::to_string(::getpid()) + ".json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before load() reads it.
        std::ofstream(file) << text;
        auto loaded = Storyboard::load(file);
        std::filesystem::remove(file);
        return loaded;
    }
};

TEST_F(SceneLayoutTest, ABrokenLayoutIsRefusedAtLoad) {
    // Each row breaks one thing. A name that leads to no scene gives kUnknownScene, whether it is
    // the initial scene, a child or a destination. A stack that contains itself and an unknown
    // kind of transition count as kUnreadable, like text that is not a layout at all.
    const struct {
        std::string text;
        Storyboard::ErrorCode code;
    } cases[] = {
        {"not json", Storyboard::kUnreadable},
        {"[]", Storyboard::kUnreadable},
        {R"({"scenes": {"A": {"class": "NoSuchClass"}}})", Storyboard::kUnknownClass},
        {R"({"initialScene": "B", "scenes": {"A": {"class": "ViewController"}}})",
         Storyboard::kUnknownScene},
        {R"({"scenes": {"A": {"class": "NavigationController", "children": ["Z"]}}})",
         Storyboard::kUnknownScene},
        {R"({"scenes": {"A": {"class": "NavigationController", "children": ["A"]}}})",
         Storyboard::kUnreadable},
        {R"({"scenes": {"A": {"class": "ViewController",
             "transitions": {"T": {"kind": "modal", "destination": "Q"}}}}})",
         Storyboard::kUnknownScene},
        {R"({"scenes": {"A": {"class": "ViewController",
             "transitions": {"T": {"kind": "sideways", "destination": "A"}}}}})",
         Storyboard::kUnreadable},
    };
    for (const auto& c : cases) {
        const auto loaded = load(c.text);
        // Must stop the test here, since error() on the next line needs a result that failed.
        ASSERT_FALSE(loaded.ok()) << c.text;
        EXPECT_EQ(loaded.error().code, c.code) << c.text;
    }
}

// One layout serves the whole test: a stack holding A, whose transitions present B, push B, or
// unwind to an action that no screen has.
TEST_F(SceneLayoutTest, TransitionsPresentPushAndRefuseWhatTheyCannotDo) {
    auto layout = load(R"({"initialScene": "Stack", "scenes": {
        "Stack": {"class": "NavigationController", "children": ["A"]},
        "A": {"class": "ViewController", "transitions": {
            "Show": {"kind": "modal", "destination": "B"},
            "Next": {"kind": "push", "destination": "B"},
            "Back": {"kind": "unwind", "action": "nobody:"}}},
        "B": {"class": "ViewController"}}})");
    ASSERT_TRUE(layout.ok()) << layout.error().description();
    EXPECT_EQ((*layout)->instantiate("Nope").error().code, Storyboard::kUnknownScene);
    auto stack = std::dynamic_pointer_cast<NavigationController>(*(*layout)->instantiateInitial());
    window().setRootViewController(stack);
    auto a = stack->topViewController();
    EXPECT_EQ(Storyboard::performSegue(a, "Missing").error().code, Storyboard::kUnknownTransition);
    // A controller made by hand has no layout behind it, so even a name that exists in A's layout
    // is refused with another code.
    EXPECT_EQ(Storyboard::performSegue(std::make_shared<ViewController>(), "Show").error().code,
              Storyboard::kNotFromLayout);
    ASSERT_TRUE(Storyboard::performSegue(a, "Next").ok());
    EXPECT_EQ(stack->viewControllers().size(), 2u);
    // Back to A alone without an animation, so that the modal transition starts from the screen on
    // top.
    ASSERT_TRUE(stack->pop(false).ok());
    ASSERT_TRUE(Storyboard::performSegue(a, "Show").ok());
    settle();
    const auto over = Storyboard::performSegue(a, "Show");
    ASSERT_FALSE(over.ok()) << "presenting over a presented screen";
    EXPECT_EQ(over.error().code, Storyboard::kPresentationRefused);
    // The storyboard wraps the controller's own refusal, so the caller can still read the cause
    // beneath kPresentationRefused.
    EXPECT_EQ(over.error().underlyingError()->code, ViewController::kAlreadyPresenting);
    EXPECT_EQ(Storyboard::performSegue(a, "Back").error().code, Storyboard::kNoUnwindTarget);
}

TEST_F(SceneLayoutTest, AnAlertRunsTheChosenActionAfterItsDismissal) {
    auto alert =
        std::make_shared<AlertController>("Title", "Message", AlertController::Style::actionSheet);
    std::string chosen;
    ASSERT_TRUE(alert->addAction({"Cancel", AlertAction::Style::cancel, nullptr}).ok());
    // An alert takes one cancel action; the second is refused though its title differs.
    EXPECT_FALSE(alert->addAction({"Again", AlertAction::Style::cancel, nullptr}).ok());
    ASSERT_TRUE(alert
                    ->addAction({"Go", AlertAction::Style::standard,
                                 [&chosen](AlertController& a) { chosen = a.title(); }})
                    .ok());
    // Cancel was added first and Go second, so the list is reordered and not kept as added.
    EXPECT_EQ(alert->actions().back().title, "Cancel") << "a sheet lists its cancel last";
    EXPECT_FALSE(alert->choose("Go").ok()) << "not on screen";
    ASSERT_TRUE(root()->present(alert, true).ok());
    advance(ViewController::kTransitionDuration);
    // The explicit std::size_t picks the overload that chooses by index; 7 is past the two
    // actions.
    EXPECT_FALSE(alert->choose(std::size_t{7}).ok());
    ASSERT_TRUE(alert->choose("Go").ok());
    EXPECT_EQ(chosen, "") << "the handler waits for the dismissal";
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(chosen, "Title");
    EXPECT_EQ(root()->presentedViewController(), nullptr);
}

TEST(BackgroundTasksTest, TasksEndOnceAndExpireWithTheirHandlers) {
    auto& tasks = BackgroundTasks::shared();
    int expired = 0;
    const auto first = tasks.begin("upload", [&expired] { ++expired; });
    // Begun without a handler for expiry, which is allowed.
    const auto second = tasks.begin("save");
    EXPECT_NE(first, kInvalidBackgroundTask);
    EXPECT_EQ(tasks.openTaskNames(), (std::vector<std::string>{"upload", "save"}));
    ASSERT_TRUE(tasks.end(second).ok());
    EXPECT_FALSE(tasks.end(second).ok()) << "ended twice";
    // Only "upload" is still open here, so its handler runs once. Expiry also ends the task, which
    // is why end(first) fails below.
    tasks.expireAll();
    EXPECT_EQ(expired, 1);
    EXPECT_TRUE(tasks.openTaskNames().empty());
    EXPECT_FALSE(tasks.end(first).ok());
}

}  // namespace
}  // namespace orvo
