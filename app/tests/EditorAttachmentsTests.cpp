// The bug-form editor's attachment rows with the local programme and the fixture diagnostic
// extensions: gathering a requirement (a failed gather is told and noted on the ":why_opt_out"
// answer, after what it held), the gather-on-a-computer notice, previewing a gathered file and
// deleting it while its preview is open, and a picture added from the photo library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/QVKAttachmentTableCell.h"
#include "app/QVKBugFormAttachmentRows.h"
#include "app/QVKBugFormFileBrowserTableViewController.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/QVKImagePickerController.h"
#include "app/tests/EditorAttachmentsFixture.h"
#include "platform/core/Png.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TestDrivers.h"
#include "sync/QVKData.h"

namespace apptest {
namespace {

// The form's one group holds the file zone, so its section shows the attachment rows alone.
TEST_F(EditorAttachmentsTest, GathersThroughTheExtensionsAndNotesAFailedGather) {
    // The requirements come in name order, whatever order the project lists them in, and the add
    // row comes last.
    EXPECT_EQ(rowTexts(),
              (std::vector<std::string>{"Browser Logs", "Computer Capture", "Device Log",
                                        "Empty Diagnostic", "Add image or video"}));
    // Planted so that the check after the failed gather can tell a note that was appended from one
    // that replaced the answer.
    editor()->formResponse()->answerForQuestionID(kWhyOptOut)->setValues(orvo::Array{"earlier"});

    gather(rowOf("Device Log"));
    const auto& gathered = rows()[rowOf("Device Log")];
    EXPECT_EQ(gathered->gatherState(), QVKAttachment::kGathered);
    ASSERT_TRUE(gathered->fileURL());
    EXPECT_TRUE(std::filesystem::exists(gathered->fileURL()->path()));
    EXPECT_EQ(whyOptOut(), orvo::Array{"earlier"});  // a gather that worked notes nothing
    EXPECT_FALSE(overStack());

    // The extension behind this row finds no files, so the gather ends as kFailed and has two
    // effects to check: an alert over the stack and a note on the answer.
    gather(rowOf("Empty Diagnostic"));
    EXPECT_EQ(rows()[rowOf("Empty Diagnostic")]->gatherState(), QVKAttachment::kFailed);
    auto alert = awaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Nothing Gathered");
    ASSERT_TRUE(alert->choose("OK").ok());
    // The next alert is found through overStack() as well, so this one has to be gone first;
    // otherwise awaitAlert() could return it again.
    await([] { return !overStack(); });
    EXPECT_EQ(
        whyOptOut(),
        (orvo::Array{"earlier", "The Empty Diagnostic diagnostic found no files to gather."}));

    // A requirement of a computer only tells where to gather it.
    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Computer Capture")}).ok());
    alert = awaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Gather on a Computer");
    ASSERT_TRUE(alert->choose("OK").ok());
    await([] { return !overStack(); });
}

TEST_F(EditorAttachmentsTest, DeletingAFileWhosePreviewIsOpenClosesThePreviewFirst) {
    gather(rowOf("Device Log"));
    const std::size_t row = rowOf("Device Log");
    // A copy, because the path is still checked on disk after the row has gone back to
    // kNotGathered.
    const orvo::Url file = *rows()[row]->fileURL();
    // A requirement that has gathered nothing offers no swipe action, so there is nothing to
    // delete.
    EXPECT_TRUE(editor()->tableView()->swipeActions({0, rowOf("Empty Diagnostic")}).empty());

    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, row}).ok());        // parameters.json: a text
    const auto previewer = bugFormStack()->viewControllers().back();  // the split view's last
    await([&] { return previewer->presentedViewController() && !previewer->isInTransition(); });
    // Kept in a local so that isPreviewing() can still be asked after the editor has dropped its
    // own docController().
    auto interaction = editor()->attachmentRows()->docController();
    ASSERT_TRUE(interaction && interaction->isPreviewing());
    EXPECT_EQ(interaction->url(), file);
    ASSERT_TRUE(orvo::driver::swipe(table(), {0, row}, u"Delete").ok());
    // Checked straight after the swipe, before the main loop is awaited again: deleting only
    // starts the closing of the preview, and the file must survive until that has finished.
    EXPECT_TRUE(std::filesystem::exists(file.path()));  // the preview closes first
    EXPECT_FALSE(table().isEditing());
    await([&] { return !interaction->isPreviewing(); });
    EXPECT_FALSE(editor()->attachmentRows()->docController());
    EXPECT_FALSE(previewer->presentedViewController());
    EXPECT_FALSE(std::filesystem::exists(file.path()));  // then the file goes
    // The requirement itself still stands, so its row stays and can be gathered again; only the
    // file is gone.
    EXPECT_EQ(rows()[rowOf("Device Log")]->gatherState(), QVKAttachment::kNotGathered);
    EXPECT_EQ(rows()[rowOf("Device Log")]->displayName(), "Device Log");
}

TEST_F(EditorAttachmentsTest, APicturePickedFromTheLibraryIsAddedAndDeletedAgain) {
    // One pixel of four bytes, the smallest bitmap that encodes to a real image.
    const auto png = orvo::encodePng(orvo::Bitmap{1, 1, orvo::Data{9, 9, 9, 255}});
    ASSERT_TRUE(png);
    std::filesystem::create_directories(orvo::ImagePickerController::photoLibraryPath());
    // The stream is a temporary that closes at the end of this statement, so the whole picture is
    // on disk before the picker opens.
    std::ofstream(orvo::ImagePickerController::photoLibraryPath() / "IMG_0001.png",
                  std::ios::binary)
        << std::string(png->begin(), png->end());

    // The first round cancels and the second picks. A cancel that added a row anyway would show up
    // below, where exactly six rows are awaited: four requirements, one picture and the add row.
    for (const bool pick : {false, true}) {
        ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Add image or video")}).ok());
        await([] { return overStack() && !overStack()->isInTransition(); });
        auto picker = std::dynamic_pointer_cast<QVKImagePickerController>(overStack());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->supportedInterfaceOrientations(), 30u);
        if (pick) {
            ASSERT_TRUE(orvo::driver::tapRow(*picker->tableView(), {0, 0}).ok());
        } else {
            ASSERT_TRUE(orvo::driver::tap(*picker->navigationItem().rightBarButtonItem()).ok());
        }
        await([] { return !overStack(); });
        settle();
    }
    // The size is tested first, so row 4 is read as the picture only once it has been inserted;
    // with five rows, index 4 is still the add row.
    await(
        [] { return rows().size() == 6 && rows()[4]->gatherState() == QVKAttachment::kGathered; });
    EXPECT_EQ(rows()[4]->attachmentType(), QVKAttachment::kScreenshot);  // after the requirements
    EXPECT_EQ(rows().back()->attachmentType(), QVKAttachment::kAddRow);
    // Copied before the delete, since the row that holds the address goes away with it.
    const orvo::Url shot = *rows()[4]->fileURL();
    ASSERT_TRUE(orvo::driver::swipe(table(), {0, 4}, u"Delete").ok());
    settle();
    // Unlike a requirement's row, which goes back to not gathered, a picture's row disappears: six
    // rows become five.
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(shot.path()));
}

TEST_F(EditorAttachmentsTest, AGatheredFolderOpensInTheBrowserBesideTheEditor) {
    gather(rowOf("Browser Logs"));
    const auto& gathered = rows()[rowOf("Browser Logs")];
    ASSERT_EQ(gathered->gatherState(), QVKAttachment::kGathered);
    // The fixture extension returns several files as one folder, so the row's address is a
    // directory, and that is what sends the tap to the browser and not to a preview.
    ASSERT_TRUE(QVKBugFormFileBrowserTableViewController::isDirectory(*gathered->fileURL()));
    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Browser Logs")}).ok());
    settle();
    const auto& columns = bugFormStack()->viewControllers();
    // The editor keeps the first column and the browser arrives in the second, wrapped in a
    // navigation controller, hence the two casts that follow.
    ASSERT_EQ(columns.size(), 2u);
    auto detail = std::dynamic_pointer_cast<orvo::NavigationController>(columns[1]);
    ASSERT_TRUE(detail);
    auto browser = std::dynamic_pointer_cast<QVKBugFormFileBrowserTableViewController>(
        detail->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->rootURL(), *gathered->fileURL());
    (void)browser->view();
    // Read only after view() has been asked for above, as that is what makes the controller load
    // its view.
    EXPECT_EQ(browser->directoryList().size(), 3u);
}

}  // namespace
}  // namespace apptest
