// Visual-format spacings and sizes written in parentheses, as the app's code writes them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/LayoutSolver.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"

namespace orvo {
namespace {

// Covers a metric name, a number and an equality inside parentheses, for both spacings and sizes.
TEST(VisualFormatParentheses, SpacingsAndSizesInParenthesesPlaceLikeTheirPlainForms) {
    auto box = std::make_shared<View>(Rect::make(0, 0, 200, 100));
    auto icon = std::make_shared<View>();
    auto label = std::make_shared<View>();
    for (const auto& v : {icon, label}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        box->addSubview(v);
    }
    const LayoutViews views{{"icon", icon}, {"label", label}};
    const LayoutMetrics metrics{{"l", 25}, {"w", 12}};
    for (const char* format :
         {"H:|-(l)-[icon(w)]-(8)-[label]-(4)-|", "V:|-(10)-[icon(==w)]", "V:|[label(30)]"}) {
        auto made = constraintsWithVisualFormat(format, metrics, views);
        ASSERT_TRUE(made.ok()) << format << ": " << made.error().description();
        box->addConstraints(*made);
    }
    box->layoutIfNeeded();
    // The icon starts at l = 25 and is w = 12 wide and high, 10 from the top. The label follows at
    // 25 + 12 + 8 = 45 and ends 4 before the box's edge, so it is 200 - 4 - 45 = 151 wide.
    EXPECT_EQ(icon->frame(), Rect::make(25, 10, 12, 12));
    EXPECT_EQ(label->frame(), Rect::make(45, 0, 151, 30));
    // Two of these lack a closing parenthesis and one uses an inequality. The metric l is defined,
    // so an unknown name is not the reason for the refusal.
    for (const char* refused : {"H:|-(l-[icon]", "H:[icon(>=5)]", "H:[icon(l]"}) {
        EXPECT_FALSE(constraintsWithVisualFormat(refused, metrics, views).ok()) << refused;
    }
}

}  // namespace
}  // namespace orvo
