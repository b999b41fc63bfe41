#include "platform/ui/Describe.h"

#include <cstdio>

#include "platform/ui/AlertView.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/Window.h"

namespace orvo {

namespace {

std::string number(double value) {
    char text[32];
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

void describeAlerts(std::string& out) {
    for (const auto& alert : AlertView::visibleAlerts()) {
        out += "AlertView \"" + toUtf8(alert->title()) + "\" \"" + toUtf8(alert->message()) + "\"";
        for (std::int64_t i = 0; i < alert->numberOfButtons(); ++i) {
            out += " [" + toUtf8(*alert->buttonTitle(i)) + "]";
        }
        out += "\n";
    }
}

}  // namespace

std::string describe(View& view) {
    std::string out;
    describeTree(view, 0, out);
    if (dynamic_cast<Window*>(&view)) {
        describeAlerts(out);
    }
    return out;
}

}  // namespace orvo
