// Constraint layout from the visual format, autoresizing on a superview's resize, and motion
// effects under the tilt driver.
#include <gtest/gtest.h>

#include "platform/ui/TestDrivers.h"
#include "platform/ui/VisualFormat.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

using LayoutTest = testing::UiTest;

// Turning the mask translation off leaves the placing to the constraints a test adds. The frame's
// size still matters: where no constraint sets a width or height, the made size is kept, as the
// logo's 100 x 40 shows.
std::shared_ptr<View> viewIn(View& parent, Rect frame) {
    auto view = std::make_shared<View>(frame);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(view);
    return view;
}

// Parses one format and hands its constraints to holder. A failed ASSERT leaves only this helper,
// not the calling test, so the caller goes on to its frame checks without these constraints.
void add(View& holder, std::string_view format, const LayoutMetrics& metrics,
         const LayoutViews& views) {
    auto constraints = constraintsWithVisualFormat(format, metrics, views);
    ASSERT_TRUE(constraints.ok()) << constraints.error().description();
    holder.addConstraints(*constraints);
}

// Ties the two horizontal centres with factor 1 and offset 0. holder must be owned by a
// shared_ptr, because shared_from_this() is called on it.
void centre(View& holder, const std::shared_ptr<View>& view) {
    holder.addConstraint(LayoutConstraint::make(
        view, LayoutAttribute::centerX, holder.shared_from_this(), LayoutAttribute::centerX, 1, 0));
}

TEST_F(LayoutTest, StackOfCentredViewsWithNestedRowAndOverhangingBackground) {
    auto& root = host();  // 320 x 480
    auto background = viewIn(root, {});
    auto logo = viewIn(root, Rect::make(0, 0, 100, 40));  // keeps its made size
    auto field = viewIn(root, {});
    auto second = viewIn(root, {});
    auto row = viewIn(root, {});
    auto left = viewIn(*row, Rect::make(0, 0, 50, 30));
    auto right = viewIn(*row, Rect::make(0, 0, 50, 30));
    const LayoutMetrics m{{"S", 25}, {"H", 33}, {"W", 280}, {"RW", 171}, {"BH", 30}, {"BW", 78}};
    centre(root, logo);
    add(root, "V:|-S-[logo]", m, {{"logo", logo}});
    centre(root, field);
    add(root, "V:[logo]-S-[field(==H)]", m, {{"logo", logo}, {"field", field}});
    add(root, "H:[field(==W)]", m, {{"field", field}});
    centre(root, second);
    add(root, "V:[field]-S-[second(==field)]", m, {{"field", field}, {"second", second}});
    // No metrics are needed here, since the name after == is a view: second takes the width of
    // field, as it took its height in the line before.
    add(root, "H:[second(==field)]", {}, {{"field", field}, {"second", second}});
    centre(root, row);
    add(root, "H:[row(==RW)]", m, {{"row", row}});
    add(root, "V:[second]-S-[row(==BH)]", m, {{"second", second}, {"row", row}});
    // The bar stands for the superview of left, which is row, although the constraints are held by
    // root. The bare hyphen is the standard gap of 8 between siblings.
    add(root, "H:|[left(==BW)]-[right(==left)]", m, {{"left", left}, {"right", right}});
    // Negative margins push the edges outwards: 320 + 2 * 20 = 360 wide and 480 + 2 * 30 = 540
    // high, starting at -20, -30.
    const LayoutMetrics overhang{{"h", -20}, {"v", -30}};
    add(root, "V:|-v-[bg]-v-|", overhang, {{"bg", background}});
    add(root, "H:|-h-[bg]-h-|", overhang, {{"bg", background}});
    root.layoutIfNeeded();

    // Down the stack each top is the previous bottom plus 25: 25, 25 + 40 + 25 = 90, 90 + 33 + 25
    // = 148, 148 + 33 + 25 = 206. Across, centring gives (320 - 100) / 2 = 110, (320 - 280) / 2 =
    // 20 and (320 - 171) / 2 = 74.5. In the row's own coordinates right starts at 78 + 8 = 86.
    EXPECT_EQ(logo->frame(), Rect::make(110, 25, 100, 40));
    EXPECT_EQ(field->frame(), Rect::make(20, 90, 280, 33));
    EXPECT_EQ(second->frame(), Rect::make(20, 148, 280, 33));
    EXPECT_EQ(row->frame(), Rect::make(74.5, 206, 171, 30));
    EXPECT_EQ(left->frame(), Rect::make(0, 0, 78, 30));
    EXPECT_EQ(right->frame(), Rect::make(86, 0, 78, 30));
    EXPECT_EQ(background->frame(), Rect::make(-20, -30, 360, 540));

    root.removeAllConstraints();
    EXPECT_TRUE(root.constraints().empty());
}

TEST_F(LayoutTest, VisualFormatSpacingsAndRefusals) {
    auto& root = host();
    auto a = viewIn(root, Rect::make(0, 0, 10, 10));
    auto b = viewIn(root, Rect::make(0, 0, 10, 10));
    // Without a prefix the format is horizontal. The margin to the superview is 20 and the gap
    // between views 8, so b starts at 20 + 10 + 8 = 38. The two views cannot both stay 10 wide and
    // fill the row; a keeps its width and b takes the rest.
    add(root, "|-[a]-[b]-|", {}, {{"a", a}, {"b", b}});  // standard spacings; widths made
    root.layoutIfNeeded();
    EXPECT_EQ(a->frame().minX(), 20);
    EXPECT_EQ(b->frame().minX(), 38);
    EXPECT_EQ(b->frame().size.width, 320 - 20 - 38);

    auto outside = std::make_shared<View>();
    struct Case {
        const char* format;
    };
    // In order: a relation other than equality, an unknown view, an unknown metric, a connector
    // leading nowhere, text after the end, a view without a superview for the bar to mean, and an
    // unclosed bracket.
    const Case cases[] = {{"H:[a(>=10)]"}, {"H:[nobody]"}, {"V:[a]-gap-[b]"}, {"H:|-"},
                          {"H:[a]x"},      {"H:|[lone]"},  {"H:[a(==10]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto result =
            constraintsWithVisualFormat(c.format, {}, {{"a", a}, {"b", b}, {"lone", outside}});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, kVisualFormatErrorDomain);
    }
}

TEST_F(LayoutTest, AutoresizingKeepsMarginsOnResize) {
    auto parent = std::make_shared<View>(Rect::make(0, 0, 320, 480));
    auto centred = std::make_shared<View>(Rect::make(20, 75, 280, 33));
    centred->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleRightMargin |
                                 kFlexibleBottomMargin);
    auto stretched = std::make_shared<View>(Rect::make(12, 48, 260, 30));
    stretched->setAutoresizingMask(kFlexibleWidth | kFlexibleBottomMargin);
    parent->addSubview(centred);
    parent->addSubview(stretched);
    // The parent grows by 160 in width and shrinks by 160 in height. The centred view's two
    // flexible side margins share the width, 20 + 80 = 100; the stretched view takes it all, 260 +
    // 160 = 420. The flexible bottom margin absorbs the height, so y stays.
    parent->setFrame(Rect::make(0, 0, 480, 320));
    EXPECT_EQ(centred->frame(), Rect::make(100, 75, 280, 33));
    EXPECT_EQ(stretched->frame(), Rect::make(12, 48, 420, 30));
    // With autoresizing off, going back to the old size leaves the child where the first resize
    // put it, at 100 and not at 20.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect::make(0, 0, 320, 480));
    EXPECT_EQ(centred->frame(), Rect::make(100, 75, 280, 33));
}

TEST_F(LayoutTest, MotionEffectsFollowTheTiltAlongTheirAxes) {
    auto view = std::make_shared<View>(Rect::make(-20, -30, 360, 540));  // centre 160, 240
    using Axis = InterpolatingMotionEffect::Axis;
    view->addMotionEffect(
        std::make_shared<MotionEffectGroup>(std::vector<std::shared_ptr<MotionEffect>>{
            std::make_shared<InterpolatingMotionEffect>("center.x", Axis::horizontalTilt, -20, 20),
            std::make_shared<InterpolatingMotionEffect>("center.y", Axis::verticalTilt, 30, -30)}));
    host().addSubview(view);
    struct Case {
        double h, v;
        Point center;
    };
    // Tilt -1 gives an effect's first value, 1 its second, and values between are linear: 0.5
    // moves x by 10, and -0.5 moves y by 15 because the vertical range runs from 30 to -30. A tilt
    // of 4 is held at 1, giving 160 + 20 = 180.
    const Case cases[] = {{-1, -1, {140, 270}},
                          {1, 1, {180, 210}},
                          {0, 0, {160, 240}},
                          {0.5, -0.5, {170, 255}},
                          {4, 0, {180, 240}}};
    for (const auto& c : cases) {
        driver::tilt(c.h, c.v);
        EXPECT_EQ(view->presentedCenter(), c.center) << c.h << ", " << c.v;
        EXPECT_EQ(view->center(), (Point{160, 240}));  // the model centre stays
    }
}

}  // namespace
}  // namespace orvo
