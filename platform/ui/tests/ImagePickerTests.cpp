// The photo-library picker over the device's pictures folder: what it lists, a picked picture's
// pixels, a picked movie's private copy, and cancelling.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Png.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PreviewItem.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Keeps a copy of each result in the order of arrival and counts cancels, so one receiver can be
// checked after several taps.
class Receiver : public ImagePickerControllerDelegate {
public:
    void didFinishPickingMedia(ImagePickerController&, const PickedMedia& media) override {
        picked.push_back(media);
    }
    void didCancel(ImagePickerController&) override { ++cancels; }
    std::vector<PickedMedia> picked;
    int cancels = 0;
};

class ImagePickerTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The process id separates test runs going on at the same time, and the test name
        // separates the tests within one run.
        root_ = std::filesystem::temp_directory_path() /
                ("picker-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The root must be redirected before the library path is asked for. Otherwise the folders
        // made here, and the one a test below deletes, could lie outside the temporary root.
        DeviceRoot::setForTesting(root_.string());
        std::filesystem::create_directories(ImagePickerController::photoLibraryPath());
    }
    void TearDown() override {
        DeviceRoot::setForTesting("");
        std::filesystem::remove_all(root_);
        UiTest::TearDown();
    }
    // The tests call this before the picker loads its view, so the files are in place when it
    // lists them.
    void add(const std::string& name, const std::string& contents) {
        std::ofstream(ImagePickerController::photoLibraryPath() / name, std::ios::binary)
            << contents;
    }
    // Sets the types and the delegate before presenting, so the list is complete once the picker
    // is shown. The check inside is an EXPECT because gtest's ASSERT needs a function returning
    // void.
    std::shared_ptr<ImagePickerController> showPicker(const std::shared_ptr<Receiver>& receiver) {
        auto picker = std::make_shared<ImagePickerController>();
        picker->setMediaTypes(ImagePickerController::availableMediaTypes(
            ImagePickerController::SourceType::photoLibrary));
        picker->setDelegate(receiver);
        EXPECT_TRUE(root()->present(picker, false).ok());
        settle();
        return picker;
    }

    std::filesystem::path root_;
};

TEST_F(ImagePickerTest, PicksAPictureOrACopyOfAMovieAndCancels) {
    // Two pixels of four bytes each, all different and partly transparent, so swapped channels or
    // premultiplied alpha would show up in the comparison below.
    const auto png = encodePng(Bitmap{2, 1, Data{1, 2, 3, 4, 5, 6, 7, 8}});
    ASSERT_TRUE(png);
    add("IMG_0001.png", std::string(png->begin(), png->end()));
    add("IMG_0002.MOV", "movie bytes");
    add("notes.txt", "not media");
    add(".hidden.png", std::string(png->begin(), png->end()));
    auto receiver = std::make_shared<Receiver>();
    auto picker = showPicker(receiver);
    // Two of the four files are left out: the text file for its type, and the dot file for its
    // name, since its contents are a valid PNG.
    ASSERT_EQ(picker->files().size(), 2u);

    // The row is looked up by file name, so the test does not depend on the order in which the
    // picker lists files.
    ASSERT_TRUE(driver::tapRow(*picker->tableView(), {0, *picker->rowOfFile("IMG_0001.png")}).ok());
    // The picker still takes a tap after the first pick, and the results arrive in the order of
    // the taps.
    ASSERT_TRUE(driver::tapRow(*picker->tableView(), {0, *picker->rowOfFile("IMG_0002.MOV")}).ok());
    // This button cancels. The cancel count of 1 at the end comes from this tap, so neither pick
    // counted as a cancel.
    ASSERT_TRUE(driver::tap(*picker->navigationItem().rightBarButtonItem()).ok());

    ASSERT_EQ(receiver->picked.size(), 2u);
    EXPECT_EQ(receiver->picked[0].mediaType, kTypeImage);
    ASSERT_TRUE(receiver->picked[0].originalImage);
    EXPECT_EQ(receiver->picked[0].originalImage->width, 2u);
    EXPECT_EQ(receiver->picked[0].originalImage->rgba, (Data{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(receiver->picked[1].mediaType, kTypeMovie);
    ASSERT_TRUE(receiver->picked[1].mediaURL);
    const std::filesystem::path copy = receiver->picked[1].mediaURL->path();
    EXPECT_NE(copy, ImagePickerController::photoLibraryPath() / "IMG_0002.MOV");
    // The original must still be in the library: the movie is copied, not moved.
    EXPECT_TRUE(
        std::filesystem::exists(ImagePickerController::photoLibraryPath() / "IMG_0002.MOV"));
    struct stat info {};
    ASSERT_EQ(::stat(copy.parent_path().c_str(), &info), 0);
    // The mask drops the file type bits from the mode. 0700 on the folder holding the copy means
    // that only its owner can list or enter it.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(receiver->cancels, 1);
}

TEST_F(ImagePickerTest, ListsOnlyTheMediaTypesAskedForAndAnEmptyLibrary) {
    // One letter is no real picture or movie, yet "b.mov" is listed below, so the listing goes by
    // name and does not open the contents.
    add("a.png", "x");
    add("b.mov", "y");
    auto picker = std::make_shared<ImagePickerController>();
    picker->setMediaTypes({kTypeMovie});
    (void)picker->view();
    // Loading the view is enough to fill the list; the picker is not presented here.
    ASSERT_EQ(picker->files().size(), 1u);
    EXPECT_EQ(picker->files()[0].filename(), "b.mov");

    // The folder itself is removed, not just emptied. The picker must then show an empty list
    // instead of failing.
    std::filesystem::remove_all(ImagePickerController::photoLibraryPath());
    auto empty = std::make_shared<ImagePickerController>();
    (void)empty->view();
    EXPECT_TRUE(empty->files().empty());
    EXPECT_TRUE(
        ImagePickerController::availableMediaTypes(ImagePickerController::SourceType::camera)
            .empty());
}

}  // namespace
}  // namespace orvo
