// describe(): an indented text dump of a tree of views, one line per view ("Class (x, y, w, h)"
// and its facts: texts, tags, disabled, hidden, editing), two spaces deeper per level. Alerts on
// screen are views of the key window and show up in its dump with their fields and buttons, so
// tests can make small assertions on what a person would see. Main thread only.
#pragma once

#include <string>

#include "platform/ui/View.h"

namespace orvo {

std::string describe(View& view);

}  // namespace orvo
