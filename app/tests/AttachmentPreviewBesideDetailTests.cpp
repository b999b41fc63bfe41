// Where the editor opens a file's preview: beside a second column (the folder browser as the
// split view's detail) the preview opens at once, without animation, and the top screen of that
// column hides its back button until the preview ends; with the editor alone it opens animated
// and no back button is hidden.
#include <gtest/gtest.h>

#include "app/QVKBugFormAttachmentRows.h"
#include "app/QVKBugFormFileBrowserTableViewController.h"
#include "app/tests/EditorAttachmentsFixture.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TestDrivers.h"

namespace apptest {
namespace {

// The preview's own "Done", as the person taps it.
void tapDone(orvo::ViewController& previewer) {
    auto stack =
        std::dynamic_pointer_cast<orvo::NavigationController>(previewer.presentedViewController());
    ASSERT_TRUE(stack && stack->topViewController());
    auto done = stack->topViewController()->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(done);
    ASSERT_TRUE(orvo::driver::tap(*done).ok());
}

TEST_F(EditorAttachmentsTest,
       BesideTheBrowserThePreviewOpensAtOnceAndHidesItsBackButtonTillItEnds) {
    gather(rowOf("Browser Logs"));
    gather(rowOf("Device Log"));
    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Browser Logs")}).ok());
    settle();
    const auto columns = bugFormStack()->viewControllers();
    ASSERT_EQ(columns.size(), 2u);
    auto detail = std::dynamic_pointer_cast<orvo::NavigationController>(columns[1]);
    ASSERT_TRUE(detail);
    auto browser = detail->topViewController();
    ASSERT_TRUE(std::dynamic_pointer_cast<QVKBugFormFileBrowserTableViewController>(browser));

    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Device Log")}).ok());
    orvo::runMainUntilIdle();  // no transition time passes: only an unanimated preview is up
    ASSERT_TRUE(detail->presentedViewController());
    EXPECT_FALSE(detail->isInTransition());
    EXPECT_TRUE(browser->navigationItem().hidesBackButton());
    EXPECT_FALSE(editor()->navigationItem().hidesBackButton());

    tapDone(*detail);
    settle();
    await([&] { return !detail->presentedViewController(); });
    EXPECT_FALSE(editor()->attachmentRows()->docController());
    EXPECT_FALSE(browser->navigationItem().hidesBackButton());
}

TEST_F(EditorAttachmentsTest, WithTheEditorAloneThePreviewOpensAnimatedAndHidesNoBackButton) {
    gather(rowOf("Device Log"));
    const auto columns = bugFormStack()->viewControllers();
    ASSERT_EQ(columns.size(), 1u);
    const auto previewer = columns.back();
    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Device Log")}).ok());
    orvo::runMainUntilIdle();
    ASSERT_TRUE(previewer->presentedViewController());
    EXPECT_TRUE(previewer->isInTransition());  // the animation still runs
    await([&] { return !previewer->isInTransition(); });
    EXPECT_FALSE(editor()->navigationItem().hidesBackButton());
    tapDone(*previewer);
    await([&] { return !previewer->presentedViewController(); });
}

}  // namespace
}  // namespace apptest
