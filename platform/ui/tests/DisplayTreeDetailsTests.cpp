// What the device screen is sent of a screen's details: a back button the top screen's item
// hides is neither drawn nor taken, each cell's separator stands at its own inset (else its
// table's), labels carry their line limit, and a template image is sent as a PNG of its view's
// tint colour with the image's own alpha.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/ui/DisplayInput.h"
#include "platform/ui/DisplayScreen.h"
#include "platform/ui/DisplayTree.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// A 2 x 2 RGBA PNG: red, half-transparent green; blue, transparent white.
const Data kTwoByTwo = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x08, 0x1b, 0x18, 0x80, 0x34, 0x08, 0x30, 0x00, 0x00, 0x43, 0xd3, 0x08, 0x79, 0xc9, 0x15,
    0x1c, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The nodes of a snapshot's tree, depth first.
void collect(const Value& node, std::vector<const Value*>& out) {
    // The parent goes in before its children, which gives the depth-first order the tests below
    // rely on. The list holds pointers into the tree and no copies, so it is usable only while
    // that tree lives.
    out.push_back(&node);
    // A node without "children" ends the descent. Where the key is present its value must be an
    // array, because the result of array() is dereferenced unchecked.
    if (const Value* children = node.find("children")) {
        for (const auto& child : *children->array()) {
            collect(child, out);
        }
    }
}

std::vector<const Value*> nodesOf(const Value& snapshot) {
    std::vector<const Value*> nodes;
    // The pointers returned point into the caller's snapshot. Keep the snapshot in a named
    // variable for as long as they are used; passing a temporary would leave them dangling.
    collect(*snapshot.find("tree"), nodes);
    return nodes;
}

// Serves two cells built in advance, so that a test can set up a cell before the table asks for
// it.
class TwoRows : public TableViewDataSource {
public:
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return 2; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) override {
        // Only rows 0 and 1 exist in the array. The row count of 2 above keeps the index in range,
        // so the two must change together.
        return cells[indexPath.row];
    }
    std::shared_ptr<TableViewCell> cells[2] = {
        TableViewCell::make(TableViewCellStyle::standard, "own"),
        TableViewCell::make(TableViewCellStyle::standard, "table's")};
};

using DisplayTreeDetailsTest = testing::UiTest;

TEST_F(DisplayTreeDetailsTest, ABackButtonTheTopItemHidesIsNeitherDrawnNorTaken) {
    auto navigation = std::make_shared<NavigationController>();
    auto first = std::make_shared<ViewController>();
    first->navigationItem().setTitle(u"Folders");
    auto second = std::make_shared<ViewController>();
    // The title is set on the first controller and the hiding flag on the second: the button
    // carries the name of the screen below, while the top item decides whether it shows.
    navigation->setViewControllers({first, second});
    window().setRootViewController(navigation);
    DisplayTree tree;
    DisplayInput input(tree);
    // Takes a new snapshot at each call, so it sees the latest change to the item. It returns a
    // copy of the bar because the snapshot dies with the call.
    const auto bar = [&] {
        const Value snapshot = tree.snapshot();
        for (const Value* node : nodesOf(snapshot)) {
            if (const Value* shown = node->find("navigationBar")) {
                return *shown;
            }
        }
        return Value();
    };
    const Value shown = bar();
    ASSERT_NE(shown.find("navigation"), nullptr);
    // The navigation value is taken from the bar that was sent, as the device would echo it. The
    // same event is applied twice below, so the hiding flag alone explains the differing answers.
    const Value back = Dictionary{{"type", "back"}, {"navigation", *shown.find("navigation")}};

    second->navigationItem().setHidesBackButton(true);
    // The temporary bar lives until the end of this statement, long enough for a null check.
    // Further down the bar gets a name because the pointer found in it is read again.
    EXPECT_EQ(bar().find("back"), nullptr);
    EXPECT_FALSE(input.apply(back).ok());
    EXPECT_EQ(navigation->topViewController(), second);

    second->navigationItem().setHidesBackButton(false);
    const Value again = bar();
    ASSERT_NE(again.find("back"), nullptr);
    EXPECT_EQ(*again.find("back")->text(), "Folders");
    EXPECT_TRUE(input.apply(back).ok());
    EXPECT_EQ(navigation->topViewController(), first);
}

TEST_F(DisplayTreeDetailsTest, CellsSendTheirOwnSeparatorInsetElseTheirTablesAndLabelsTheirLines) {
    auto source = std::make_shared<TwoRows>();
    // The second number is the left inset, read back below as separatorLeft. At 10000 it is far
    // wider than the 320 point table, and it has to arrive as it was set, not clamped to the
    // width.
    source->cells[0]->setSeparatorInset({0, 10000, 0, 0});
    auto table = std::make_shared<TableView>(Rect::make(0, 20, 320, 200), TableViewStyle::plain);
    table->setSeparatorInset({0, 20, 0, 0});
    table->setDataSource(source);
    host().addSubview(table);
    auto lines = std::make_shared<Label>(Rect::make(0, 300, 100, 40));
    // Zero has to be sent as 0 and not be dropped as if unset. The label added after this one
    // keeps its default, which is sent as 1.
    lines->setNumberOfLines(0);
    host().addSubview(lines);
    host().addSubview(std::make_shared<Label>(Rect::make(0, 340, 100, 20)));
    // A cell outside a table answers 15. The 20 expected for the second row therefore comes from
    // the table and not from the cell's own default.
    EXPECT_EQ(TableViewCell::make(TableViewCellStyle::standard, "alone")->separatorInset().left,
              15);

    DisplayTree tree;
    const Value snapshot = tree.snapshot();
    std::vector<double> separators;
    std::vector<std::int64_t> labelLines;
    for (const Value* node : nodesOf(snapshot)) {
        if (const Value* cell = node->find("cell")) {
            // A value that is not a number becomes -1, which fails the comparison below instead of
            // reading an empty optional.
            separators.push_back(cell->find("separatorLeft")->asReal().value_or(-1));
        }
        // Nodes of other classes can carry a "label" entry too; the class check keeps the list to
        // the two plain labels added above.
        if (const Value* label = node->find("label");
            label && *node->find("cls")->text() == "Label") {
            labelLines.push_back(label->find("lines")->asInteger().value_or(-1));
        }
    }
    EXPECT_EQ(separators, (std::vector<double>{10000, 20}));
    EXPECT_EQ(labelLines, (std::vector<std::int64_t>{0, 1}));
}

TEST_F(DisplayTreeDetailsTest, ATemplateImageIsSentInItsViewsTintKeepingItsAlpha) {
    const auto picture = *Image::fromPng(kTwoByTwo, 1);
    const auto shape = picture->withRenderingMode(Image::RenderingMode::alwaysTemplate);
    EXPECT_EQ(shape->rgba(), picture->rgba());  // the pixels stay; only the drawing differs
    auto tinted = std::make_shared<View>(Rect::make(0, 20, 100, 100));
    // The tint is set on the parent, so the image view inside has to inherit it. The 0.5 green
    // becomes 128 in the expected bytes, since 0.5 * 255 = 127.5 is rounded up.
    tinted->setTintColor(Color{1, 0.5, 0, 1});
    tinted->addSubview(std::make_shared<ImageView>(shape));
    host().addSubview(tinted);
    host().addSubview(std::make_shared<ImageView>(shape));    // no tint set anywhere
    host().addSubview(std::make_shared<ImageView>(picture));  // drawn as it is

    DisplayScreen screen;
    screen.refresh();
    const std::string frame = screen.frame().text;
    // The pattern depends on the exact text of the frame: "caps" directly before "id", no spaces,
    // and no closing bracket inside the list. The one group captures the digits of the id.
    const std::regex imageId(R"re("image":\{"caps":\[[^\]]*\],"id":(\d+))re");
    std::vector<Data> sent;
    // Matches come in frame order, which the final comparison expects to be the order the views
    // were added. The iterator refers to both the frame and the pattern, so both are named
    // variables.
    for (std::sregex_iterator at(frame.begin(), frame.end(), imageId), end; at != end; ++at) {
        const auto png = screen.imagePng(std::stoll((*at)[1].str()));
        ASSERT_TRUE(png);
        // Decoding back to pixels keeps the test independent of how the PNG was compressed.
        const auto decoded = Image::fromPng(Data(png->begin(), png->end()), 1);
        ASSERT_TRUE(decoded);
        sent.push_back((*decoded)->rgba());
    }
    // The alphas 255, 128, 255, 0 are those of the source image. The colour bytes stay whole even
    // where alpha is 0, so the pixels are not premultiplied. The blue list is what a template gets
    // when no view sets a tint.
    const Data orange = {255, 128, 0, 255, 255, 128, 0, 128, 255, 128, 0, 255, 255, 128, 0, 0};
    const Data blue = {0, 122, 255, 255, 0, 122, 255, 128, 0, 122, 255, 255, 0, 122, 255, 0};
    EXPECT_EQ(sent, (std::vector<Data>{orange, blue, picture->rgba()}));
    // The tint's alpha scales the image's.
    EXPECT_EQ(shape->tinted(Color{0, 0, 0, 0.5})->rgba(),
              (Data{0, 0, 0, 128, 0, 0, 0, 64, 0, 0, 0, 128, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace orvo
