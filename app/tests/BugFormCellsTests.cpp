// The editor's rows: the question row's error arrow, shown once and taken away again, and the
// attachment row's accessory and icon for every gather state and kind, reused across kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/QVKAttachmentTableCell.h"
#include "app/QVKQuestionTableCell.h"
#include "model/support/MQVKConstants.h"
#include "platform/core/Bundle.h"
#include "platform/core/Json.h"

namespace {

// Builds single table cells without a table or screen and checks what their setters leave in the
// view tree. The fixture sets the app's resource directory as the main bundle before a test body
// runs and clears it afterwards. Question cells come from a JSON layout that passes through
// prototype(), and arrowsIn() then counts the error arrow among the content view's subviews.
// Attachment cells are constructed directly; the type and the gather state set on them together
// decide icon and accessory.
class BugFormCells : public ::testing::Test {
protected:
    BugFormCells() {
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
    }
    ~BugFormCells() override { orvo::Bundle::setMain(nullptr); }

    // The text has to be a valid JSON object, because the parse result and its dictionary are both
    // dereferenced at once.
    static orvo::Dictionary prototype(const char* json) {
        return *orvo::Json::parse(json)->dictionary();
    }
    // Compares view pointers, so an arrow added twice would count as 2 and a removed one as 0.
    static std::size_t arrowsIn(QVKQuestionTableCell& cell) {
        const auto& views = cell.contentView()->subviews();
        return static_cast<std::size_t>(std::count(views.begin(), views.end(), cell.errorArrow()));
    }
};

TEST_F(BugFormCells, TheErrorArrowIsShownOnceBesideTheLabelsAndTakenAwayAgain) {
    auto cell = QVKQuestionTableCell::fromLayout(
        "BugFormDetailCell",
        prototype(R"({"questionLabel": {"frame": [15, 8, 270, 22], "fontSize": 17},
                      "answerLabel": {"frame": [15, 34, 270, 38], "fontSize": 15},
                      "fauxAccessoryView": {"frame": [297, 33, 8, 13],
                                            "image": "disclosure-indicator"}})"));
    ASSERT_NE(cell->questionLabel(), nullptr);
    ASSERT_NE(cell->errorArrow()->image(), nullptr) << "the app's \"missing-question\" image";
    ASSERT_NE(cell->fauxAccessoryView(), nullptr);
    EXPECT_EQ(cell->fauxAccessoryView()->tintColor(),
              (orvo::Color{199.0 / 255, 199.0 / 255, 204.0 / 255, 1}));
    EXPECT_EQ(arrowsIn(*cell), 0u);

    // The second call must change nothing: a row may be told of the same error again while its
    // arrow is already up.
    cell->setShowError(true);
    cell->setShowError(true);
    EXPECT_EQ(arrowsIn(*cell), 1u);
    // With the mask translation off, constraints place the labels instead of the prototype's
    // frames, which would leave both at x 15.
    cell->questionLabel()->setTranslatesAutoresizingMaskIntoConstraints(false);
    cell->answerLabel()->setTranslatesAutoresizingMaskIntoConstraints(false);
    cell->contentView()->layoutIfNeeded();
    const orvo::Rect arrow = cell->errorArrow()->frame();
    // The arrow's centre lies at 31 + 18 / 2 = 40. The labels then start at 15 + 18 + 8 = 41.
    EXPECT_EQ(arrow, orvo::Rect::make(15, 31, 18, 18)) << "at the margin, centred vertically";
    EXPECT_EQ(cell->questionLabel()->frame().origin.x, 41) << "8 points after the arrow";
    EXPECT_EQ(cell->answerLabel()->frame().origin.x, 41);

    cell->setShowError(false);
    EXPECT_EQ(arrowsIn(*cell), 0u);
    EXPECT_FALSE(cell->showError());
    cell->setShowError(true);
    EXPECT_EQ(arrowsIn(*cell), 1u) << "shown again after it was taken away";

    // An empty layout creates no labels. The flag is still stored, so showError() answers true
    // although there is nothing to place an arrow beside.
    auto bare = QVKQuestionTableCell::fromLayout("BugFormDetailCell", {});
    bare->setShowError(true);
    EXPECT_EQ(arrowsIn(*bare), 0u) << "no question label, no arrow";
    EXPECT_TRUE(bare->showError());
}

TEST_F(BugFormCells, AttachmentRowsShowTheirGatherStateAsTheAccessory) {
    enum class Accessory { button, required, spinner, disclosure, done, nothing };
    // Type and state decide together: in state 0 type 1 gets the button but type 2 the required
    // label, which type 2 also shows in state 7.
    const struct {
        std::int64_t type;
        std::int64_t state;
        Accessory accessory;
        const char* icon;
    } cases[] = {
        {1, 0, Accessory::button, "orvo-drafts"},     {2, 0, Accessory::required, "orvo-drafts"},
        {1, 1, Accessory::spinner, "orvo-drafts"},    {3, 1, Accessory::spinner, "photoFile"},
        {1, 2, Accessory::disclosure, "orvo-drafts"}, {4, 2, Accessory::disclosure, "videoFile"},
        {1, 3, Accessory::done, "orvo-drafts"},       {5, 4, Accessory::nothing, "paperclip"},
        {2, 7, Accessory::required, "orvo-drafts"},
    };
    // A new cell for each case keeps an accessory or a running spinner from one case out of the
    // next.
    for (const auto& c : cases) {
        QVKAttachmentTableCell cell(orvo::TableViewCellStyle::standard, "AttachmentCell");
        cell.setAttachmentType(c.type);
        cell.setGatherState(c.state);
        const auto& accessory = cell.accessoryView();
        switch (c.accessory) {
            case Accessory::button:
                EXPECT_EQ(accessory, cell.gatherButton()) << c.type << "/" << c.state;
                EXPECT_EQ(cell.gatherButton()->title(), u"Gather");
                break;
            case Accessory::required:
                EXPECT_EQ(accessory, cell.gatherOnZeltaniLabel()) << c.type << "/" << c.state;
                EXPECT_EQ(cell.gatherOnZeltaniLabel()->textColor(), (orvo::Color{1, 0, 0, 1}));
                break;
            case Accessory::spinner:
                EXPECT_EQ(accessory, cell.spinner()) << c.type << "/" << c.state;
                EXPECT_TRUE(cell.spinner()->isAnimating());
                break;
            // An accessory view takes precedence over the accessory type, so it has to be null for
            // the disclosure arrow to appear.
            case Accessory::disclosure:
                EXPECT_EQ(accessory, nullptr) << c.type << "/" << c.state;
                EXPECT_EQ(cell.accessoryType(),
                          orvo::TableViewCellAccessoryType::disclosureIndicator);
                break;
            case Accessory::done:
                EXPECT_EQ(accessory, cell.doneLabel()) << c.type << "/" << c.state;
                EXPECT_EQ(cell.doneLabel()->text(), u"Done");
                break;
            case Accessory::nothing:
                EXPECT_EQ(accessory, nullptr) << c.type << "/" << c.state;
                EXPECT_EQ(cell.accessoryType(), orvo::TableViewCellAccessoryType::none);
                EXPECT_EQ(cell.textLabel()->textColor(), MQVKConstants::tintColor());
                break;
        }
        // Checked for the remaining accessories too, since a spinner could run on without being
        // the accessory view.
        if (c.accessory != Accessory::spinner) {
            EXPECT_FALSE(cell.spinner()->isAnimating()) << c.type << "/" << c.state;
        }
        // The icon's name serves as the failure text; the check is that the type has an image.
        EXPECT_NE(cell.imageView()->image(), nullptr) << c.icon;
    }
}

TEST_F(BugFormCells, AReusedAttachmentRowChangesItsIconAndKeepsAnUnrelatedAccessory) {
    QVKAttachmentTableCell cell(orvo::TableViewCellStyle::standard, "AttachmentCell");
    bool gathered = false;
    cell.setGatherFunction([&gathered] { gathered = true; });
    cell.setAttachmentType(1);
    cell.setGatherState(0);
    const auto requirementIcon = cell.imageView()->image();
    cell.gatherButton()->sendActions(orvo::kTouchUpInside);
    EXPECT_TRUE(gathered) << "the button runs the gather function";

    // Only the type changes here. The state is not set again, so the button from type 1 has to
    // survive the change to type 3.
    cell.setAttachmentType(3);
    EXPECT_NE(cell.imageView()->image(), requirementIcon);
    EXPECT_EQ(cell.accessoryView(), cell.gatherButton()) << "a type without accessory in state 0";
    EXPECT_EQ(cell.imageView()->tintColor(), MQVKConstants::tintColor());

    // The image of type 3 must be cleared, or a reused row would show another kind's icon.
    cell.setAttachmentType(0);
    EXPECT_EQ(cell.imageView()->image(), nullptr) << "a plain file has no icon";
}

}  // namespace
