// The summary's question-group blocks: titles, dividers, answers and their placeholder, and the
// file lines with which requirement claims which file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/QVKFileAttachmentView.h"
#include "app/QVKQuestionGroupStyle.h"
#include "app/QVKQuestionGroupView.h"
#include "app/QVKTexts.h"
#include "app/tests/ResponseSummaryFixture.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Utf16.h"
#include "testing/support/TemporaryFolder.h"

namespace {

using orvo::LayoutAttribute;

// One visible line of a block in a form that can be compared as a whole. `icon` is empty for a
// plain label, so a file line and a label with the same text and colour still differ.
struct Line {
    std::string text;
    orvo::Color color;
    std::string icon;
    friend bool operator==(const Line&, const Line&) = default;
};

// Flattens a block into its lines in subview order, which is the order the tests compare. A
// subview that is neither a label nor a file view, such as the divider, is skipped.
std::vector<Line> labelsOf(orvo::View& block) {
    std::vector<Line> lines;
    for (const auto& view : block.subviews()) {
        if (auto label = std::dynamic_pointer_cast<orvo::Label>(view)) {
            lines.push_back({orvo::toUtf8(label->text()), label->textColor(), ""});
        } else if (auto file = std::dynamic_pointer_cast<QVKFileAttachmentView>(view)) {
            lines.push_back({orvo::toUtf8(file->answerLabel()->text()),
                             file->answerLabel()->textColor(), file->iconName().value_or("")});
        }
    }
    return lines;
}

// The constraint of the block that places `view`'s attribute, if any.
std::shared_ptr<orvo::LayoutConstraint> pinOf(orvo::View& block, const orvo::View& view,
                                              LayoutAttribute attribute) {
    // Only constraints held by the block itself and naming the view as their first item are found.
    // One that has the view second, or that the view holds itself, is missed, and the first match
    // is returned.
    for (const auto& c : block.constraints()) {
        if (c->first.lock().get() == &view && c->firstAttribute == attribute) {
            return c;
        }
    }
    return nullptr;
}

class GroupViewTest : public ::testing::Test {
protected:
    // The texts and icon images come from the main bundle, so it is set before any test body runs.
    // The fields below are initialised before this body, so their initialisers can't count on the
    // bundle.
    GroupViewTest() {
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
    }
    // The main bundle is shared by the whole process. Clearing it here also undoes the test that
    // swaps in an empty one.
    ~GroupViewTest() override { orvo::Bundle::setMain(nullptr); }

    // Builds a block the way the tests need it: the response is set on the group before the view
    // is made from it, so the view can read the response while it builds its lines.
    std::shared_ptr<QVKQuestionGroupView> block(const std::shared_ptr<QVKQuestionGroup>& group,
                                                const std::shared_ptr<QVKFormResponse>& response,
                                                std::vector<QVKQuestionAnswerPair> pairs,
                                                bool divider = false) {
        auto simple = SimpleQuestionGroup::initWithQuestionGroup(group, std::move(pairs));
        simple->setFormResponse(response);
        return QVKQuestionGroupView::initWithGroup(simple, divider);
    }

    SummaryStore store_;
    // Has to stay below store_: fields are initialised in the order they are declared, and this
    // one takes its context from the store.
    SummaryObjects objects_{store_.context()};
    const orvo::Color black_ = QVKAnswerTextColor();
    const orvo::Color red_ = QVKMissingFileColor();
};

TEST_F(GroupViewTest, ATitleAloneSitsTenBelowTheTopOrTheDividerAndFifteenAboveTheBottom) {
    auto group = objects_.group(1, "Describe the problem");
    auto response = objects_.response(11);
    // Runs the same checks without and with a divider, as only the subview count and the view the
    // title hangs from should change.
    for (bool divider : {false, true}) {
        auto view = block(group, response, {}, divider);
        // With no answers given, the title is the only content. A divider is put in before it, so
        // the title is the last subview in both rounds and front() is the divider in the second.
        ASSERT_EQ(view->subviews().size(), divider ? 2u : 1u);
        auto title = std::dynamic_pointer_cast<orvo::Label>(view->subviews().back());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), u"Describe the problem");
        EXPECT_EQ(title->textColor(), QVKGroupTitleColor());
        EXPECT_EQ(title->font(), QVKQuestionGroupTitleFont());
        auto top = pinOf(*view, *title, LayoutAttribute::top);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->constant, 10);
        // The ten points are measured from the divider when there is one and from the block itself
        // otherwise.
        EXPECT_EQ(top->second.lock(),
                  divider ? view->subviews().front() : std::static_pointer_cast<orvo::View>(view));
        auto bottom = pinOf(*view, *title, LayoutAttribute::bottom);
        ASSERT_NE(bottom, nullptr);
        // Negative because y grows downwards: the title's bottom lies 15 above the block's.
        EXPECT_EQ(bottom->constant, -15);
        // A low priority, so this pin gives way without a conflict when a required constraint
        // makes the block taller.
        EXPECT_EQ(bottom->priority, 250);
        auto leading = pinOf(*view, *title, LayoutAttribute::left);
        ASSERT_NE(leading, nullptr);
        EXPECT_EQ(leading->constant, 25);
        if (divider) {
            const auto& line = view->subviews().front();
            ASSERT_EQ(line->constraints().size(), 1u);
            // The divider holds this one constraint itself, while its place at the top is a
            // constraint of the block, which is why the two are read from different views.
            EXPECT_EQ(line->constraints()[0]->constant, 0.5);
            EXPECT_EQ(pinOf(*view, *line, LayoutAttribute::top)->constant, 0);
        }
    }
}

TEST_F(GroupViewTest, AnswersShowTheirValuesOnLinesTheAreaItsNameAndEmptyOnesThePlaceholder) {
    auto group = objects_.group(1, "About");
    auto several = objects_.question(group, 21, "Steps", ":steps");
    auto area = objects_.question(group, 22, "Area", ":area", 2);
    // The answer stores the choice's value, and the line must show its name: "mail" is looked up
    // here and appears as "Mail".
    area->setChoices(std::vector<QVKQuestionChoice>{{"Maps", orvo::Value("maps")},
                                                    {"Mail", orvo::Value("mail")}});
    // Its answer below is one empty string, which has to count as unanswered just like no value at
    // all.
    auto empty = objects_.question(group, 23, "Notes", ":notes");
    auto response = objects_.response(11);
    auto view = block(group, response,
                      {{several, objects_.answer(response, 21, {"one", "two", 3})},
                       {area, objects_.answer(response, 22, {"mail"})},
                       {empty, objects_.answer(response, 23, {""})}});
    const orvo::Color grey = QVKUnansweredColor();
    const std::string placeholder = QVKTexts::localized("UNANSWERED_QUESTION_PLACEHOLDER");
    // The expected line is read from the same source as the view's, so a missing text would make
    // both sides equally wrong and still pass. These two checks rule out an empty text and the
    // bare key.
    ASSERT_FALSE(placeholder.empty());
    EXPECT_NE(placeholder, "UNANSWERED_QUESTION_PLACEHOLDER");
    // Several values share one label, parted by carriage returns, and the number 3 is written as
    // text: "one", "two", 3 becomes "one\rtwo\r3".
    EXPECT_EQ(labelsOf(*view), (std::vector<Line>{{"About", QVKGroupTitleColor(), ""},
                                                  {"Steps", black_, ""},
                                                  {"one\rtwo\r3", black_, ""},
                                                  {"Area", black_, ""},
                                                  {"Mail", black_, ""},
                                                  {"Notes", black_, ""},
                                                  {placeholder, grey, ""}}));
}

TEST_F(GroupViewTest, FileLinesListClaimedFilesThenUnclaimedOnesThenUnmetRequirementsInRed) {
    auto group = objects_.group(1, "Files");
    auto files = objects_.question(group, 31, "Attach", ":required_file_zone", 5);
    auto other = objects_.question(group, 32, "Why", ":why");
    // The three patterns are chosen so that one file meets each of the first two and none meets
    // the third, while extra.png meets none of them.
    objects_.requirement(51, "System log", "\\.log$");
    objects_.requirement(52, "Diagnose", "^sysdiagnose");
    objects_.requirement(53, "Screen recording", "\\.mov$");
    auto response = objects_.response(11);
    auto view = block(
        group, response,
        {{files, objects_.answer(response, 31, {"extra.png", "system.log", "sysdiagnose_1.tgz"})},
         {other, objects_.answer(response, 32, {"not.a.file.log"})}});
    // Claimed files follow their requirements' names, not the answer's order: Diagnose comes
    // before System log, so sysdiagnose_1.tgz precedes system.log. Then come extra.png, which
    // nobody claims, and Screen recording, which found no file. There is no line for "Why", whose
    // answer ends in ".log" and would have matched System log had it been taken for a file.
    EXPECT_EQ(labelsOf(*view), (std::vector<Line>{{"Files", QVKGroupTitleColor(), ""},
                                                  {"sysdiagnose_1.tgz", black_, "orvo-drafts"},
                                                  {"system.log", black_, "orvo-drafts"},
                                                  {"extra.png", black_, "photoFile"},
                                                  {"Screen recording", red_, "orvo-drafts"}}));
    // The first file line sits 10 below the title, the others 5 below the line before.
    const auto& lines = view->subviews();
    // Index 0 is the title, as this block has no divider, so the file lines start at 1.
    EXPECT_EQ(pinOf(*view, *lines[1], LayoutAttribute::top)->constant, 10);
    EXPECT_EQ(pinOf(*view, *lines[2], LayoutAttribute::top)->constant, 5);
}

TEST_F(GroupViewTest, OfTwoRequirementsMatchingOneFileTheFirstInNameOrderClaimsIt) {
    auto group = objects_.group(1, "Files");
    auto files = objects_.question(group, 31, "Attach", ":required_file_zone", 5);
    // Made in the other order, so that the set's order cannot decide.
    objects_.requirement(61, "Beta log", "log");
    objects_.requirement(62, "Alpha log", "log");
    auto response = objects_.response(11);
    auto answer = objects_.answer(response, 31, {"crash.log"});
    // Built three times over, so that an order that changes from one build to the next has a
    // chance to show.
    for (int again = 0; again < 3; ++again) {
        auto view = block(group, response, {{files, answer}});
        // Both patterns match crash.log, but a file can be claimed only once. Alpha log takes it,
        // and Beta log is left as an unmet requirement in red although its pattern would fit.
        EXPECT_EQ(labelsOf(*view), (std::vector<Line>{{"Files", QVKGroupTitleColor(), ""},
                                                      {"crash.log", black_, "orvo-drafts"},
                                                      {"Beta log", red_, "orvo-drafts"}}));
    }
    // The same rule asked for directly, so a failure tells whether the sorting or the drawing of
    // the lines is at fault.
    const auto order = QVKQuestionGroupView::claimOrder(response->fileRequirements());
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0]->name(), "Alpha log");
}

TEST_F(GroupViewTest, AFileLineKeepsItsIconsAspectAtTextHeightAndAMissingIconDrawsNothing) {
    const orvo::Font font = QVKSubheadlineFont();
    auto line = QVKFileAttachmentView::initWithFileName("shot.png", nullptr, font, black_);
    // A file name without a requirement: the icon follows from the name alone.
    const auto& icon = line->icon();
    ASSERT_NE(icon->image(), nullptr);
    const double height = font.pointSize * 1.1;
    const auto size = icon->image()->size();
    ASSERT_EQ(icon->constraints().size(), 2u);
    // The constraints are read by position: height first, then width. The height is the font's
    // size times 1.1, so a 15 point font gives 16.5, and an image half as wide as it is high would
    // get a width of 8.25.
    EXPECT_DOUBLE_EQ(icon->constraints()[0]->constant, height);
    EXPECT_DOUBLE_EQ(icon->constraints()[1]->constant, size.width / size.height * height);
    EXPECT_FALSE(icon->isHidden());

    orvo::testing::TemporaryFolder empty;  // a bundle without the icon images
    orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(empty.path().string()));
    // A requirement without a file gives an empty label here; the block's red lines show the
    // requirement's name, so that text isn't this initialiser's doing.
    auto bare = QVKFileAttachmentView::initWithFileName(
        std::nullopt, objects_.requirement(71, "Log", "log"), font, red_);
    // The name is still reported when the bundle has no such image; only the drawing is left out.
    EXPECT_EQ(bare->iconName(), "orvo-drafts");
    EXPECT_EQ(bare->icon()->image(), nullptr);
    EXPECT_TRUE(bare->icon()->isHidden());
    // Without an image there is no size to take a ratio from, so the width is 0 and the hidden
    // icon takes up no room.
    EXPECT_EQ(bare->icon()->constraints()[1]->constant, 0);
    EXPECT_EQ(bare->answerLabel()->text(), u"");
}

}  // namespace
