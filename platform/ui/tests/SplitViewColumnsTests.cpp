// A split view's columns follow the screen's width: it collapses into one column when it appears
// on a compact screen or the screen turns narrow, asking its delegate, and expands again when the
// screen becomes wide; the device screen draws the one column at the whole width. A detail
// transition on a collapsed split view goes onto the column's navigation stack instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/ContainerLinks.h"
#include "platform/ui/DisplayTree.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Screens are given from the bottom up, so the last one is the top of the stack; the tests rely on
// this when they look for item_ on top.
std::shared_ptr<NavigationController> stackOf(std::vector<std::shared_ptr<ViewController>> in) {
    auto stack = std::make_shared<NavigationController>();
    stack->setViewControllers(std::move(in));
    return stack;
}

// Takes care of the secondary on collapsing and gives a fresh one on expanding.
class Answering : public SplitViewControllerDelegate {
public:
    // Answering true means the secondary has been dealt with, so the split view does not merge its
    // screens onto the primary stack. The count lets a test tell a collapse that asked from an
    // appearance that did not.
    bool collapseSecondaryOntoPrimary(SplitViewController&, const std::shared_ptr<ViewController>&,
                                      const std::shared_ptr<ViewController>&) override {
        ++collapses;
        return true;
    }
    // Hands out the same stack at each call, so a test can compare the new second column with
    // `fresh` by pointer.
    std::shared_ptr<ViewController> separateSecondaryFromPrimary(
        SplitViewController&, const std::shared_ptr<ViewController>&) override {
        return fresh;
    }
    int collapses = 0;
    std::shared_ptr<ViewController> fresh = stackOf({std::make_shared<ViewController>()});
};

// The frame the device screen is sent for each view the split view shows directly.
std::vector<Value> drawnColumns(DisplayTree& tree, SplitViewController& split) {
    // The id and the snapshot come from the same tree, so the id can be looked up among the
    // snapshot's nodes.
    const std::int64_t id = tree.identify(split.view());
    const Value snapshot = tree.snapshot();
    // A depth-first walk with its own stack of pointers into `snapshot`. The snapshot is a
    // constant local, so the pointers stay valid until the function returns.
    std::vector<const Value*> pending{snapshot.find("tree")};
    while (!pending.empty()) {
        const Value* node = pending.back();
        pending.pop_back();
        const Value* children = node->find("children");
        // Stands in for a node without children. It is a named object so that `below` can be a
        // reference in both cases; with a copy of the children, the pointers pushed further down
        // would dangle after this round.
        const Array none;
        const Array& below = children ? *children->array() : none;
        // Only the direct children of the split view count, one frame per column, and the views
        // inside a column are left out. The frames are copied because the snapshot ends with this
        // call.
        if (node->find("id")->asInteger() == id) {
            std::vector<Value> frames;
            for (const auto& child : below) {
                frames.push_back(*child.find("frame"));
            }
            return frames;
        }
        for (const auto& child : below) {
            pending.push_back(&child);
        }
    }
    // ASSERT macros return without a value and cannot be used in a function that returns one, so
    // the failure is recorded here and an empty list goes back, which matches no expected columns.
    ADD_FAILURE() << "the split view is not drawn";
    return {};
}

// The primary stack has one screen and the secondary two, so the size of the primary stack tells
// what happened: 3 after a merge, 2 after the top screen moved out again, 1 when nothing was
// merged.
class SplitViewColumnsTest : public testing::UiTest {
protected:
    // Appearing is what makes the split view look at the screen's width, so the appearance is sent
    // here by hand. A test that wants to begin with two columns must set the wide screen before
    // calling this.
    void show() {
        list_ = std::make_shared<ViewController>();
        item_ = std::make_shared<ViewController>();
        primary_ = stackOf({list_});
        secondary_ = stackOf({std::make_shared<ViewController>(), item_});
        split_ = std::make_shared<SplitViewController>();
        split_->setViewControllers({primary_, secondary_});
        window().setRootViewController(split_);
        split_->viewWillAppear(false);
    }

    std::shared_ptr<ViewController> list_, item_;
    std::shared_ptr<NavigationController> primary_, secondary_;
    std::shared_ptr<SplitViewController> split_;
    DisplayTree tree_;
};

TEST_F(SplitViewColumnsTest, ACompactScreenCollapsesAndARegularOneExpands) {
    show();  // on the phone's 320 x 480 screen
    ASSERT_TRUE(split_->isCollapsed());
    ASSERT_EQ(split_->viewControllers().size(), 1u);
    // Without a delegate the secondary's screens are merged onto the primary stack.
    EXPECT_EQ(primary_->viewControllers().size(), 3u);
    // The merge keeps the order of the screens: list_, the secondary's lower screen, then item_,
    // so the user still sees the detail that was on top.
    EXPECT_EQ(primary_->topViewController(), item_);
    EXPECT_EQ(drawnColumns(tree_, *split_),
              (std::vector<Value>{Value(Array{0.0, 0.0, 320.0, 480.0})}));

    // Expanding is not the exact reverse of collapsing. Only the top screen leaves the merged
    // stack, 3 - 1 = 2, and the secondary's lower screen stays on the primary.
    Screen::main().setSize(Size{768, 1024});
    ASSERT_FALSE(split_->isCollapsed());
    ASSERT_EQ(split_->viewControllers().size(), 2u);
    EXPECT_EQ(primary_->viewControllers().size(), 2u) << "the top screen moved to the secondary";
    // The cast gives null when the second column is no navigation stack, so it is checked before
    // it is used.
    auto separated = std::dynamic_pointer_cast<NavigationController>(split_->viewControllers()[1]);
    ASSERT_NE(separated, nullptr);
    EXPECT_EQ(separated->topViewController(), item_);
    // The primary column is 320 wide and the secondary takes the rest, 768 - 320 = 448, both at
    // the full height.
    EXPECT_EQ(drawnColumns(tree_, *split_), (std::vector<Value>{Array{0.0, 0.0, 320.0, 1024.0},
                                                                Array{320.0, 0.0, 448.0, 1024.0}}));

    // Comparing with the same object shows that the second column was kept and not replaced by
    // another stack.
    Screen::main().setSize(Size{1024, 768});  // a wide screen turned keeps both columns
    EXPECT_EQ(split_->viewControllers()[1], separated);
    // The width decides, not the orientation: 480 is compact although the screen is wider than
    // high, while 768 was regular although it was higher than wide.
    Screen::main().setSize(Size{480, 320});  // a phone turned is still compact
    EXPECT_TRUE(split_->isCollapsed());
    EXPECT_EQ(drawnColumns(tree_, *split_),
              (std::vector<Value>{Value(Array{0.0, 0.0, 480.0, 320.0})}));
}

TEST_F(SplitViewColumnsTest, TheDelegateDecidesAndARegularScreenKeepsTwoColumns) {
    auto answering = std::make_shared<Answering>();
    Screen::main().setSize(Size{768, 1024});
    show();
    // The delegate is set after the first appearance, which asks nothing on a wide screen, so the
    // count still starts from 0.
    split_->setDelegate(answering);
    split_->viewWillAppear(false);  // appearing again on the wide screen changes nothing
    EXPECT_FALSE(split_->isCollapsed());
    EXPECT_EQ(split_->viewControllers(),
              (std::vector<std::shared_ptr<ViewController>>{primary_, secondary_}));
    EXPECT_EQ(answering->collapses, 0);

    Screen::main().setSize(Size{320, 480});
    // The delegate answered true, so the secondary's two screens were not merged: the primary
    // stack stays at 1, where the test without a delegate reaches 3.
    EXPECT_EQ(answering->collapses, 1);
    EXPECT_EQ(split_->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{primary_}));
    EXPECT_EQ(primary_->viewControllers().size(), 1u) << "the delegate took the secondary";
    // Appearing while already collapsed must not ask again, or the delegate would handle the same
    // secondary twice and the count would be 2.
    split_->viewWillAppear(false);
    EXPECT_EQ(answering->collapses, 1) << "a collapsed split view stays as it is";

    // With a delegate the second column is the stack it supplies; neither secondary_ nor a screen
    // of the primary stack is used.
    Screen::main().setSize(Size{768, 1024});
    EXPECT_EQ(split_->viewControllers(),
              (std::vector<std::shared_ptr<ViewController>>{primary_, answering->fresh}));
}

// Records the destination each transition it starts is prepared with.
class Source : public ViewController, public SegueHandler {
public:
    // The destination is kept by shared pointer, so it stays alive and can be compared with what
    // performSegue returns.
    void prepareForSegue(const Segue& segue) override { prepared.push_back(segue.destination); }
    std::vector<std::shared_ptr<ViewController>> prepared;
};

class DetailTransitionTest : public testing::UiTest {
protected:
    void SetUp() override {
        testing::UiTest::SetUp();
        // The scenes below name this class as "DetailSource", so it has to be registered before
        // one of them is made.
        Storyboard::registerClass("DetailSource",
                                  [](const Dictionary&) { return std::make_shared<Source>(); });
        // The process id keeps test processes that run at the same time from writing the same
        // file.
        const auto file = std::filesystem::temp_directory_path() /
                          ("orvo-columns-" + std::to_string(::getpid()) + ".json");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is loaded. "Open" leads to a page inside a stack and "OpenPage" to a
        // bare page, the two shapes a detail can have.
        std::ofstream(file) << R"({"initialScene": "Root", "scenes": {
            "Root": {"class": "SplitViewController", "children": ["Master", "Empty"]},
            "Master": {"class": "NavigationController", "children": ["List"]},
            "List": {"class": "DetailSource", "transitions": {
                "Open": {"kind": "showDetail", "destination": "ItemStack"},
                "OpenPage": {"kind": "showDetail", "destination": "Page"}}},
            "Empty": {"class": "NavigationController", "children": ["Page"]},
            "ItemStack": {"class": "NavigationController", "children": ["Page"]},
            "Page": {"class": "ViewController"},
            "Bare": {"class": "SplitViewController", "children": ["Lone", "Page"]},
            "Lone": {"class": "DetailSource", "transitions": {
                "Open": {"kind": "showDetail", "destination": "Page"}}}}})";
        auto loaded = Storyboard::load(file);
        // Removed before the result is checked, so a failed load leaves no file behind either.
        std::filesystem::remove(file);
        ASSERT_TRUE(loaded.ok()) << loaded.error().description();
        layout_ = *loaded;
    }
    // The root split view on the screen as it is now (its delegate drops the empty pane on
    // collapsing), and the list at the top of its master.
    void show() {
        split_ = std::dynamic_pointer_cast<SplitViewController>(*layout_->instantiateInitial());
        // Must come before the appearance: on a narrow screen the collapse asks the delegate then,
        // and without one the page of the "Empty" stack would be merged onto the master.
        split_->setDelegate(dropsEmptyPane_);
        window().setRootViewController(split_);
        split_->viewWillAppear(false);
        master_ = std::dynamic_pointer_cast<NavigationController>(split_->viewControllers()[0]);
        list_ = std::dynamic_pointer_cast<Source>(master_->topViewController());
        ASSERT_NE(list_, nullptr);
    }

    std::shared_ptr<Storyboard> layout_;
    std::shared_ptr<Answering> dropsEmptyPane_ = std::make_shared<Answering>();
    std::shared_ptr<SplitViewController> split_;
    std::shared_ptr<NavigationController> master_;
    std::shared_ptr<Source> list_;
};

TEST_F(DetailTransitionTest, OnACollapsedSplitViewTheDetailGoesOntoTheColumnsStack) {
    // Both transitions must end alike, with the page itself on the master stack. Each round calls
    // show() for new scenes, so `prepared` starts empty and the master has one screen.
    for (const std::string transition : {"Open", "OpenPage"}) {
        SCOPED_TRACE(transition);
        show();
        ASSERT_TRUE(split_->isCollapsed());
        ASSERT_EQ(master_->viewControllers().size(), 1u) << "the empty pane was dropped";
        auto shown = Storyboard::performSegue(list_, transition);
        ASSERT_TRUE(shown.ok()) << shown.error().description();
        // The source was prepared exactly once, with the same object that the transition reports
        // as shown.
        EXPECT_EQ(list_->prepared, (std::vector<std::shared_ptr<ViewController>>{*shown}));
        EXPECT_EQ(split_->viewControllers().size(), 1u);
        ASSERT_EQ(master_->viewControllers().size(), 2u);
        auto page = master_->topViewController();
        EXPECT_EQ(Storyboard::sceneOf(*page), "Page") << "a stack's screen, not the stack itself";
        // For "Open" the page came out of the "ItemStack" stack, so its parent link has to change
        // to the master; a link to the old stack would mislead whatever asks the page for its
        // container.
        EXPECT_EQ(ContainerLinks::parentOf(*page), master_);
        settle();
        ASSERT_TRUE(master_->pop(false).ok()) << "the stack's back button leads to the list";
        EXPECT_EQ(master_->topViewController(), list_);
    }
}

TEST_F(DetailTransitionTest, OnAnExpandedSplitViewTheDetailReplacesTheSecondary) {
    Screen::main().setSize(Size{768, 1024});
    show();
    ASSERT_FALSE(split_->isCollapsed());
    auto shown = Storyboard::performSegue(list_, "Open");
    ASSERT_TRUE(shown.ok()) << shown.error().description();
    // Here the destination becomes the second column as it is, in place of the "Empty" stack, and
    // keeps its own page. The master stack is not touched.
    EXPECT_EQ(split_->viewControllers(),
              (std::vector<std::shared_ptr<ViewController>>{master_, *shown}));
    EXPECT_EQ(master_->viewControllers().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<NavigationController>(*shown)->viewControllers().size(),
              1u);
}

TEST_F(DetailTransitionTest, ACollapsedColumnThatIsNoStackRefusesTheDetail) {
    auto bare = std::dynamic_pointer_cast<SplitViewController>(*layout_->instantiate("Bare"));
    window().setRootViewController(bare);
    // No delegate is set and "Lone" is no navigation stack, so after the collapse the one column
    // has nothing that a detail could be pushed onto.
    bare->viewWillAppear(false);
    ASSERT_TRUE(bare->isCollapsed());
    auto lone = bare->viewControllers()[0];
    const auto refused = Storyboard::performSegue(lone, "Open");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, Storyboard::kNoContainer);
    // A refused transition must leave the split view unchanged, with the same screen as its one
    // column.
    EXPECT_EQ(bare->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{lone}));
}

}  // namespace
}  // namespace orvo
