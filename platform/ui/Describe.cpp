/*
 * Walks the view tree depth first, each parent before its subviews, and appends every line to one
 * shared string.
 */
#include "platform/ui/Describe.h"

#include <cstdio>

namespace orvo {

namespace {

std::string number(double value) {
    char text[32];
    // %g drops trailing zeros and keeps six significant digits: 320.0 prints as 320, 0.5 as 0.5.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void describeTree(View& view, int depth, std::string& out) {
    Rect f = view.frame();
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + view.className() + " (" +
           number(f.minX()) + ", " + number(f.minY()) + ", " + number(f.size.width) + ", " +
           number(f.size.height) + ")";
    std::vector<std::string> facts;
    view.describeFacts(facts);
    // Focus is added here, after the view's own facts, so describeFacts() overrides need not
    // report it.
    if (view.isFirstResponder()) {
        facts.push_back("focused");
    }
    for (const auto& fact : facts) {
        out += " " + fact;
    }
    out += "\n";
    for (const auto& subview : view.subviews()) {
        describeTree(*subview, depth + 1, out);
    }
}

}  // namespace

std::string describe(View& view) {
    std::string out;
    describeTree(view, 0, out);
    return out;
}

}  // namespace orvo
