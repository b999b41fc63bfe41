// Document previews: which types can be previewed, what a preview shows of its file, and an
// interaction's presentation, its placement answers and its end, by "Done" or by the program.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>

#include "platform/core/Png.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Reports text whatever its path says, which lets a test separate the item's own answer from the
// one derived from the file extension.
class TextItem : public PreviewItem {
public:
    using PreviewItem::PreviewItem;
    std::string previewItemContentType() const override { return kTypeText; }
};

TEST(PreviewItemTest, PreviewsTextPicturesAndPdfByTypeAlone) {
    // No file exists at these paths, so the answers can come from the names alone. "Data.JSON"
    // checks that the case of the extension does not matter.
    const struct {
        const char* path;
        bool previewable;
    } cases[] = {
        {"/x/notes.txt", true},    {"/x/Data.JSON", true},   {"/x/shot.png", true},
        {"/x/photo.jpeg", true},   {"/x/doc.pdf", true},     {"/x/crash.ips", false},
        {"/x/system.log", false},  {"/x/report.zip", false}, {"/x/movie.mov", false},
        {"/x/noextension", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewController::canPreviewItem(PreviewItem(Url::fileUrl(c.path))),
                  c.previewable)
            << c.path;
    }
    // The same path is refused in the table above. Only the overridden content type differs, so
    // the check must ask the item and not look at the extension itself.
    EXPECT_TRUE(PreviewController::canPreviewItem(TextItem(Url::fileUrl("/x/crash.ips"))));
}

// Answers the interaction's questions with fixed values and records each end, so that a test can
// count the ends and see which interaction they belong to.
class Host : public DocumentInteractionControllerDelegate {
public:
    std::shared_ptr<ViewController> viewControllerForPreview(
        DocumentInteractionController&) override {
        return presenter;
    }
    std::shared_ptr<View> viewForPreview(DocumentInteractionController&) override { return origin; }
    Rect rectForPreview(DocumentInteractionController&) override { return Rect::make(1, 2, 3, 4); }
    void didEndPreview(DocumentInteractionController& interaction) override {
        // The cast throws std::bad_any_cast unless the annotation holds an int. Every interaction
        // here that gets as far as showing a preview is therefore given one first.
        ended.push_back(std::any_cast<int>(interaction.annotation()));
    }

    // Null until a test sets it, which is how a host with nothing to present from is made.
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<View> origin = std::make_shared<View>();
    std::vector<int> ended;
};

class DocumentPreviewTest : public testing::UiTest {
protected:
    std::filesystem::path write(const std::string& name, const std::string& contents) {
        const auto path = folder_ / name;
        // The temporary stream is closed at the end of this statement, so the contents are written
        // out before the path is handed back. Binary mode keeps the bytes unchanged.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Runs while the fixture is constructed, before the test body, so write() always has a folder.
    // The test name in the path keeps the tests of this fixture out of each other's files.
    std::filesystem::path folder_ = [] {
        auto path =
            std::filesystem::temp_directory_path() /
            ("preview-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
        return path;
    }();
    // A failed ASSERT merely returns from the test body, so the folder is removed in that case as
    // well.
    ~DocumentPreviewTest() override { std::filesystem::remove_all(folder_); }
};

TEST_F(DocumentPreviewTest, APreviewShowsItsFileUntilDoneAndTellsItsEnd) {
    auto host = std::make_shared<Host>();
    host->presenter = root();
    auto interaction = DocumentInteractionController::make(
        Url::fileUrl(write("notes.txt", "caf\xc3\xa9").string()));
    interaction->setDelegate(host);
    interaction->setAnnotation(7);
    ASSERT_TRUE(interaction->presentPreview(false));
    EXPECT_FALSE(interaction->presentPreview(false));  // one preview at a time
    settle();
    auto preview = interaction->previewController();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->kind(), PreviewController::Kind::text);
    EXPECT_TRUE(preview->isReadable());
    // The bytes C3 A9 are the UTF-8 form of U+00E9: five bytes in the file become four UTF-16
    // units here. A byte-by-byte reading would give five.
    EXPECT_EQ(preview->text(), u"caf\u00e9");
    EXPECT_EQ(interaction->originView(), host->origin);
    EXPECT_EQ(interaction->originRect(), Rect::make(1, 2, 3, 4));

    // The tap goes through the preview's own button, not dismissPreview(), to show that closing
    // from the screen also reaches the delegate.
    ASSERT_TRUE(driver::tap(*preview->navigationItem().rightBarButtonItem()).ok());
    advance(ViewController::kTransitionDuration);  // "Done" closes it animated
    // One entry proves that the end was told exactly once, and the 7 that it came with this
    // interaction's annotation.
    EXPECT_EQ(host->ended, std::vector<int>{7});
    EXPECT_FALSE(interaction->isPreviewing());
    EXPECT_FALSE(root()->presentedViewController());
    EXPECT_FALSE(interaction->dismissPreview(false));  // nothing left to close
}

TEST_F(DocumentPreviewTest, FilesThatCannotBeShownAreRefusedOrShownEmpty) {
    auto host = std::make_shared<Host>();
    host->presenter = root();
    // The file exists and the host has a presenter, so the type is the only ground left for the
    // refusal.
    auto archive = DocumentInteractionController::make(Url::fileUrl(write("a.zip", "PK").string()));
    archive->setDelegate(host);
    EXPECT_FALSE(archive->presentPreview(false));
    auto noPresenter =
        DocumentInteractionController::make(Url::fileUrl(write("b.txt", "").string()));
    // Here the type is fine, but a new Host has a null presenter, so there is no controller to
    // present from.
    noPresenter->setDelegate(std::make_shared<Host>());
    EXPECT_FALSE(noPresenter->presentPreview(false));

    const Bitmap pixel{1, 1, Data{1, 2, 3, 255}};
    const auto png = encodePng(pixel);
    ASSERT_TRUE(png);
    // Kind follows the name and readability follows the contents. "broken.png" is still an image
    // and "fake.pdf" still a PDF; both are presented, but are marked unreadable.
    const struct {
        std::string name;
        std::string contents;
        PreviewController::Kind kind;
        bool readable;
    } cases[] = {
        {"pixel.png", std::string(png->begin(), png->end()), PreviewController::Kind::image, true},
        {"broken.png", "not a picture", PreviewController::Kind::image, false},
        {"doc.pdf", "%PDF-1.4\n", PreviewController::Kind::pdf, true},
        {"fake.pdf", "hello", PreviewController::Kind::pdf, false},
    };
    // Every round closes its preview before the next starts, because they all present from the
    // same root controller.
    for (const auto& c : cases) {
        auto interaction =
            DocumentInteractionController::make(Url::fileUrl(write(c.name, c.contents).string()));
        interaction->setDelegate(host);
        interaction->setAnnotation(0);
        ASSERT_TRUE(interaction->presentPreview(false)) << c.name;
        settle();
        auto preview = interaction->previewController();
        EXPECT_EQ(preview->kind(), c.kind) << c.name;
        EXPECT_EQ(preview->isReadable(), c.readable) << c.name;
        // A bitmap is expected only for a picture that decodes. The readable PDF must leave it
        // null, so readability alone does not imply an image.
        EXPECT_EQ(preview->image() != nullptr,
                  c.readable && c.kind == PreviewController::Kind::image);
        EXPECT_TRUE(interaction->dismissPreview(false));
        settle();
    }
    // This path is never written. Unlike the refused archive, a missing text file still opens a
    // preview, which then reports itself unreadable.
    auto missing =
        DocumentInteractionController::make(Url::fileUrl((folder_ / "gone.txt").string()));
    missing->setDelegate(host);
    missing->setAnnotation(0);
    ASSERT_TRUE(missing->presentPreview(false));  // the type decides; the screen shows what it can
    settle();
    EXPECT_FALSE(missing->previewController()->isReadable());
}

}  // namespace
}  // namespace orvo
