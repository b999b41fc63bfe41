// The app's rows and lines as the Parts draw them: long choice titles, placeholders and file
// names wrap over as many lines as they need; the text answer row's separator is inset out of
// sight and the error arrow stands at the question row's separator inset; the attachment,
// mailbox, folder-browser and file-line icons are templates drawn in the tint colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/QVKAppImage.h"
#include "app/QVKAttachmentTableCell.h"
#include "app/QVKBugFormFileBrowserTableViewController.h"
#include "app/QVKChoiceCell.h"
#include "app/QVKExpandingTextView.h"
#include "app/QVKFileAttachmentView.h"
#include "app/QVKInboxCell.h"
#include "app/QVKPlaceholderTextView.h"
#include "app/QVKQuestionTableCell.h"
#include "app/QVKTextViewTableCell.h"
#include "platform/core/Bundle.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Utf16.h"
#include "testing/support/TemporaryFolder.h"

namespace {

// Builds each cell or view directly, without a screen around it, and checks what it would draw.
// Wrapping is measured as label height over line height, positions are read from frames after a
// forced layout, and icons are judged by the rendering mode of the image they hold. The fixture
// points the main bundle at the app's resources for the length of each test, since the images are
// looked up there.
constexpr auto kTemplate = orvo::Image::RenderingMode::alwaysTemplate;
// Kept in UTF-16 for the placeholder setter; the choice title and the file name take UTF-8 and go
// through toUtf8.
const std::u16string kLong =
    u"A text far too long for one line of a phone's row, so that it has to wrap over several";

class CellLinesSeparatorsAndIcons : public ::testing::Test {
protected:
    CellLinesSeparatorsAndIcons() {
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
    }
    // The main bundle is global to the process, so it is reset for the tests that follow.
    ~CellLinesSeparatorsAndIcons() override { orvo::Bundle::setMain(nullptr); }

    // The height of 10000 is only there to be out of the way, so that the width alone decides the
    // wrapping. The result is a quotient and need not be whole, which is why callers compare with
    // at least 2.
    static double linesOf(const orvo::Label& label, double width) {
        return label.sizeThatFits({width, 10000}).height /
               orvo::TextLayout::lineHeight(label.font());
    }
};

TEST_F(CellLinesSeparatorsAndIcons, LongTextsWrapOverAsManyLinesAsTheyNeed) {
    QVKChoiceCell choice(orvo::TableViewCellStyle::standard, "ChoiceCell");
    choice.updateWithChoice(QVKQuestionChoice(orvo::toUtf8(kLong), orvo::Value("v")));
    EXPECT_GE(linesOf(*choice.textLabel(), 280), 2);

    auto line = QVKFileAttachmentView::initWithFileName(
        orvo::toUtf8(kLong) + ".log", nullptr, orvo::Font::systemFont(15), orvo::Color{0, 0, 0, 1});
    EXPECT_GE(linesOf(*line->answerLabel(), 280), 2);

    auto placeholderView = QVKPlaceholderTextView::make(orvo::Rect::make(0, 0, 280, 200));
    // Zero lines means no upper limit, as in UIKit.
    EXPECT_EQ(placeholderView->placeholderLabel()->numberOfLines(), 0u);

    // The expanding text view lays its placeholder out inside its margins, on several lines.
    auto expanding = QVKExpandingTextView::make(orvo::Rect::make(0, 0, 280, 200));
    expanding->setPlaceholderText(kLong);
    // The view is in no window, so nothing lays it out by itself; the placeholder's frame is read
    // only after this call.
    expanding->layoutSubviews();
    const orvo::Rect placed = expanding->placeholderLabel()->frame();
    EXPECT_EQ(placed.origin, (orvo::Point{15, 10}));
    // The margin of 15 on both sides leaves 280 - 2 * 15 = 250 for the text.
    EXPECT_LE(placed.size.width, 250);
    EXPECT_GE(placed.size.height, 2 * orvo::TextLayout::lineHeight(expanding->font()));
}

TEST_F(CellLinesSeparatorsAndIcons, TheTextRowHidesItsSeparatorAndTheArrowStandsAtTheRowsInset) {
    // The second value is the left inset: the line would start 10000 points in, far beyond the
    // right edge of a row.
    EXPECT_EQ(QVKTextViewTableCell::make(orvo::TableViewCellStyle::value1, "")->separatorInset(),
              (orvo::EdgeInsets{0, 10000, 0, 0}));

    // Stands in for the storyboard's cell; each frame is x, y, width and height. Both labels start
    // at 15, so only the round with an inset of 30 can show that the inset, and not the prototype,
    // places them.
    const orvo::Dictionary prototype{
        {"questionLabel",
         orvo::Dictionary{{"frame", orvo::Array{15, 8, 270, 22}}, {"fontSize", 17}}},
        {"answerLabel",
         orvo::Dictionary{{"frame", orvo::Array{15, 34, 270, 38}}, {"fontSize", 15}}}};
    for (const double inset : {15.0, 30.0}) {
        SCOPED_TRACE(inset);
        auto cell = QVKQuestionTableCell::fromLayout("BugFormDetailCell", prototype);
        cell->setSeparatorInset({0, inset, 0, 0});
        cell->setShowError(true);
        // With this off, the labels follow the constraints instead of the fixed frames of the
        // prototype.
        cell->questionLabel()->setTranslatesAutoresizingMaskIntoConstraints(false);
        cell->answerLabel()->setTranslatesAutoresizingMaskIntoConstraints(false);
        cell->contentView()->layoutIfNeeded();
        EXPECT_EQ(cell->errorArrow()->frame().origin.x, inset);
        // The question begins 26 points right of the arrow: at 41 for an inset of 15 and at 56 for
        // 30.
        EXPECT_EQ(cell->questionLabel()->frame().origin.x, inset + 18 + 8);
    }
}

// The question rows' disclosure image points right, into the answer editor: its rows' opaque
// pixels lie furthest right in the middle row, furthest left at the top and bottom.
TEST_F(CellLinesSeparatorsAndIcons, TheDisclosureImagePointsRight) {
    const auto image = QVKAppImage::named("disclosure-indicator");
    ASSERT_TRUE(image);
    const std::uint32_t width = image->pixelWidth();
    const std::uint32_t height = image->pixelHeight();
    // Rows 1 and height - 2 are sampled below, and height - 2 is unsigned, so a tiny image would
    // wrap around or leave no row between the ends.
    ASSERT_GT(height, 2u);
    // Each pixel takes four bytes with alpha last: in an image 10 wide, column 3 of row 2 has its
    // alpha at (2 * 10 + 3) * 4 + 3 = 95. Pixels of 128 or less are skipped as soft edges, and a
    // row with none above that gives -1, which is left of every column.
    const auto rightmostOpaque = [&](std::uint32_t row) {
        int found = -1;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (image->rgba()[(row * width + x) * 4 + 3] > 128) {
                found = static_cast<int>(x);
            }
        }
        return found;
    };
    const int middle = rightmostOpaque(height / 2);
    EXPECT_GT(middle, rightmostOpaque(1));
    EXPECT_GT(middle, rightmostOpaque(height - 2));
}

TEST_F(CellLinesSeparatorsAndIcons, IconsAreTemplates) {
    QVKAttachmentTableCell attachment(orvo::TableViewCellStyle::standard, "AttachmentCell");
    // One cell goes through all the types in turn, as a reused row would, and each must leave it
    // with an image.
    for (const std::int64_t type : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(type);
        attachment.setAttachmentType(type);
        ASSERT_TRUE(attachment.imageView()->image());
        EXPECT_EQ(attachment.imageView()->image()->renderingMode(), kTemplate);
    }

    // A real frame is needed because the positions of the icon and the title are compared below.
    QVKInboxCell inbox(orvo::TableViewCellStyle::value1, "InboxCell",
                       orvo::Rect::make(0, 0, 320, 44));
    // Every mailbox's icon is one of the app's images, shown beside the title.
    for (const char* name : {"orvo-inbox", "orvo-drafts", "orvo-sent", "orvo-outbox"}) {
        SCOPED_TRACE(name);
        inbox.setIcon({name});
        ASSERT_TRUE(inbox.imageView()->image());
        EXPECT_EQ(inbox.imageView()->image()->renderingMode(), kTemplate);
        EXPECT_GT(inbox.imageView()->frame().size.width, 0);
        EXPECT_GE(inbox.textLabel()->frame().origin.x, inbox.imageView()->frame().maxX());
    }
    // An empty icon must remove the image left by the last mailbox, or a reused row would keep
    // showing it.
    inbox.setIcon({});
    EXPECT_FALSE(inbox.imageView()->image());

    auto line = QVKFileAttachmentView::initWithFileName(
        "shot.png", nullptr, orvo::Font::systemFont(15), orvo::Color{0, 0, 0, 1});
    ASSERT_TRUE(line->icon()->image());
    EXPECT_EQ(line->icon()->image()->renderingMode(), kTemplate);

    orvo::testing::TemporaryFolder folder;
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // the browser is opened on its folder.
    std::ofstream(folder.path() / "system.log") << "log";
    auto browser = QVKBugFormFileBrowserTableViewController::initWithURL(
        orvo::Url::fileUrl(folder.path().string()));
    auto row = browser->tableView()->cellForRow({0, 0});
    ASSERT_TRUE(row && row->imageView()->image());
    EXPECT_EQ(row->imageView()->image()->renderingMode(), kTemplate);
}

}  // namespace
