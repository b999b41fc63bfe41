// The attachment browser and the preview rules: what may be previewed and how, a gathered
// folder's rows, descending and previewing, and the text copies' names and lifetime.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/QVKBugFormAttachmentPreview.h"
#include "app/QVKBugFormFileBrowserTableViewController.h"
#include "app/tests/TextAnswerScreenFixture.h"
#include "platform/ui/TestDrivers.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/TemporaryFolder.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

orvo::Url fileUrl(const fs::path& path) {
    return orvo::Url::fileUrl(path.string());
}

// Creates missing parent folders first, so a nested path such as "Browser/system.log" can be
// written directly. The temporary stream closes at the end of the statement, so the contents are
// on disk when this returns.
void write(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Each case checks three rules on one name: whether it may be previewed, whether it is shown as
// text, and what its text copy is called. Only the last extension is replaced: "system.log.synced"
// is copied as "system.log.txt", "console.log" as "console.txt". "report.zip.synced" is still
// judged as an archive.
TEST(AttachmentPreviewRules, ArchivesNeverTextByExtensionAndSyncedIsLookedThrough) {
    const struct {
        const char* name;
        bool previewable;
        bool asText;
        const char* copyName;  // of a text copy
    } cases[] = {
        {"report.zip", false, false, ""},
        {"report.zip.synced", false, false, ""},
        {"system.log.synced", true, true, "system.log.txt"},
        {"console.log", true, true, "console.txt"},
        {"stacks-2016.ips.synced", true, true, "stacks-2016.ips.txt"},
        {"crash.ips", true, true, "crash.txt"},  // though the platform would not take .ips
        {"notes.txt", true, false, ""},
        {"Screenshot_01.png", true, false, ""},
        {"trace.bin", false, false, ""},
    };
    DeviceSandbox sandbox;
    orvo::testing::TemporaryFolder folder;
    QVKPreviewCopies copies;
    for (const auto& c : cases) {
        const orvo::Url url = fileUrl(folder.path() / c.name);
        write(url.path(), c.name);
        EXPECT_EQ(QVKBugFormAttachmentPreview::canPreviewItem(url), c.previewable) << c.name;
        EXPECT_EQ(QVKBugFormAttachmentPreview::showsAsText(url), c.asText) << c.name;
        // A copy is asked for only where text is expected, so the empty copy names in the table
        // are never compared.
        if (c.asText) {
            const orvo::Url copy = QVKBugFormAttachmentPreview::fileToPreview(url, copies);
            EXPECT_EQ(copy.lastPathComponent(), c.copyName);
            // The copies' folder is read after a copy has been made, and the copy must lie
            // directly in it.
            EXPECT_EQ(fs::path(copy.path()).parent_path(), *copies.folder());
        }
    }
    // Only a trailing ".synced" is dropped; an address without one comes back unchanged.
    EXPECT_EQ(QVKBugFormAttachmentPreview::previewTypeURL(fileUrl("/a/b.log.synced")),
              fileUrl("/a/b.log"));
    EXPECT_EQ(QVKBugFormAttachmentPreview::previewTypeURL(fileUrl("/a/b.log")),
              fileUrl("/a/b.log"));
}

class AttachmentBrowserTest : public KeyWindowFixture {
protected:
    // The files are written before the browser is created and shown, so its listing finds them.
    // Both folders hold a "system.log" with different contents, which the copies test depends on.
    AttachmentBrowserTest() {
        // A gathered folder: a log, an archive, a hidden file and a subfolder with its own log.
        write(gathered_ / "system.log", "outer log");
        write(gathered_ / "logs.zip", "PK");
        write(gathered_ / ".DS_Store", "hidden");
        write(gathered_ / "Browser" / "system.log", "inner log");
        write(gathered_ / "Browser" / "tabs.txt", "tab list");
        browser_ = QVKBugFormFileBrowserTableViewController::initWithURL(fileUrl(gathered_));
        show(browser_);
        settle();
    }

    // Finds a row by name, so the tests do not depend on the listing's order. A name that is not
    // listed reports a failure and gives row 0, and the test goes on from there.
    static std::size_t rowOf(QVKBugFormFileBrowserTableViewController& browser,
                             const std::string& name) {
        for (std::size_t row = 0; row < browser.directoryList().size(); ++row) {
            if (browser.directoryList()[row].lastPathComponent() == name) {
                return row;
            }
        }
        ADD_FAILURE() << name << " is not listed";
        return 0;
    }
    // Opens the file's preview, reads what it shows, and closes it by "Done".
    std::u16string preview(QVKBugFormFileBrowserTableViewController& browser,
                           const std::string& name, orvo::Url* shown = nullptr) {
        // Uses EXPECT and ADD_FAILURE because the ASSERT macros cannot be used in a function that
        // returns a value. When no preview opens, the result is empty text and the caller's
        // address stays unchanged.
        EXPECT_TRUE(orvo::driver::tapRow(*browser.tableView(), {0, rowOf(browser, name)}).ok());
        settle();
        auto interaction = browser.docController();
        if (!interaction || !interaction->previewController()) {
            ADD_FAILURE() << name << " opened no preview";
            return u"";
        }
        if (shown) {
            *shown = interaction->url();
        }
        // The text and the button are taken while the preview is open; after "Done" the browser
        // has dropped its document controller.
        const std::u16string text = interaction->previewController()->text();
        auto done = interaction->previewController()->navigationItem().rightBarButtonItem();
        EXPECT_TRUE(orvo::driver::tap(*done).ok());
        settle();
        EXPECT_FALSE(browser.docController());
        EXPECT_FALSE(browser.tableView()->selectedRow());  // deselected when the preview ended
        return text;
    }

    DeviceSandbox sandbox_;
    orvo::testing::TemporaryFolder folder_;
    // Initialized from folder_, so it must stay declared after it. The folder's name is also the
    // title that the listing test expects.
    fs::path gathered_ = folder_.path() / "Browser-2026-12-26";
    std::shared_ptr<QVKBugFormFileBrowserTableViewController> browser_;
};

// Checks the rows of the outer folder, opens the subfolder from its row, then returns to try an
// archive, and last loads a folder that does not exist.
TEST_F(AttachmentBrowserTest, ListsTheFolderAndDescendsIntoSubfolders) {
    EXPECT_EQ(browser_->navigationItem().title(), u"Browser-2026-12-26");
    // Four entries were written at this level; ".DS_Store" is left out, so "system.log",
    // "logs.zip" and "Browser" remain.
    ASSERT_EQ(browser_->directoryList().size(), 3u);  // not the hidden file
    auto table = browser_->tableView();
    for (std::size_t row = 0; row < 3; ++row) {
        auto cell = table->cellForRow({0, row});
        const bool folder = browser_->directoryList()[row].lastPathComponent() == "Browser";
        EXPECT_EQ(cell->accessoryType(), orvo::TableViewCellAccessoryType::disclosureIndicator);
        // Holds in both directions: the subfolder's row has no image, and the file rows must have
        // one.
        EXPECT_EQ(cell->imageView()->image() == nullptr, folder) << row;
        EXPECT_EQ(cell->reuseIdentifier(), "GXAFileCell");
    }
    ASSERT_TRUE(orvo::driver::tapRow(*table, {0, rowOf(*browser_, "Browser")}).ok());
    settle();
    auto inner = std::dynamic_pointer_cast<QVKBugFormFileBrowserTableViewController>(
        stack_->topViewController());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->directoryList().size(), 2u);
    // The inner browser shares the outer one's copies object, so names already used there are
    // known when it makes its own copies.
    EXPECT_EQ(inner->previewCopies(), browser_->previewCopies());

    // An archive is not previewed: nothing opens and the row stays selected.
    ASSERT_TRUE(stack_->pop(false).ok());
    ASSERT_TRUE(orvo::driver::tapRow(*table, {0, rowOf(*browser_, "logs.zip")}).ok());
    settle();
    EXPECT_FALSE(browser_->docController());
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
    // Contrast with a previewed file, whose row is deselected when its preview ends.
    EXPECT_EQ(table->selectedRow(), (orvo::IndexPath{0, rowOf(*browser_, "logs.zip")}));

    // Asking for the view makes the browser load; a folder that cannot be read must give an empty
    // list.
    auto unreadable =
        QVKBugFormFileBrowserTableViewController::initWithURL(fileUrl(folder_.path() / "none"));
    (void)unreadable->view();
    EXPECT_TRUE(unreadable->directoryList().empty());
}

// Follows two logs of the same name through their copies: separate names, a refresh of one, and
// removal once no browser is left. The order matters, since the log previewed first gets the plain
// name.
TEST_F(AttachmentBrowserTest, SameNamedLogsGetCopiesOfTheirOwnRemovedWithTheBrowser) {
    // Starting values that preview() overwrites with the address shown; if a preview fails to
    // open, "/" remains and the name checks below fail.
    orvo::Url outerCopy = fileUrl("/");
    orvo::Url innerCopy = fileUrl("/");
    EXPECT_EQ(preview(*browser_, "system.log", &outerCopy), u"outer log");
    ASSERT_TRUE(
        orvo::driver::tapRow(*browser_->tableView(), {0, rowOf(*browser_, "Browser")}).ok());
    settle();
    auto inner = std::dynamic_pointer_cast<QVKBugFormFileBrowserTableViewController>(
        stack_->topViewController());
    ASSERT_TRUE(inner);
    EXPECT_EQ(preview(*inner, "system.log", &innerCopy), u"inner log");
    EXPECT_NE(innerCopy, outerCopy);
    EXPECT_EQ(outerCopy.lastPathComponent(), "system.txt");
    // "system.txt" was taken by the outer log's copy, so the second copy gets a number before its
    // extension.
    EXPECT_EQ(innerCopy.lastPathComponent(), "system_01.txt");

    // The same log again replaces its own copy; the other stays as it was.
    write(gathered_ / "system.log", "outer log, later");
    ASSERT_TRUE(stack_->pop(false).ok());
    orvo::Url again = fileUrl("/");
    EXPECT_EQ(preview(*browser_, "system.log", &again), u"outer log, later");
    // The address is the same as before although the contents changed: a copy's name stays with
    // its source file.
    EXPECT_EQ(again, outerCopy);
    // Read from disk, to show that refreshing the outer copy did not write over the inner one.
    std::ifstream innerFile(innerCopy.path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(innerFile), {}), "inner log");

    // Copied by value now, because the browser that leads to it is released below.
    const fs::path copies = *browser_->previewCopies()->folder();
    EXPECT_TRUE(fs::exists(copies));
    // Only the owner may read, write or enter the folder; group and others have no permission.
    EXPECT_EQ(fs::status(copies).permissions() & fs::perms::all, fs::perms::owner_all);
    // Both browsers share the copies, so the test's own references and the navigation stack's must
    // all go before the folder can be removed.
    inner.reset();
    browser_.reset();
    stack_->setViewControllers({std::make_shared<orvo::ViewController>()});  // the browser closes
    settle();
    EXPECT_FALSE(fs::exists(copies));
}

}  // namespace
}  // namespace apptest
