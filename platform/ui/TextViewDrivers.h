// Drivers that act as a person would on a text view (TextView.h), beside those of TestDrivers.h
// for fields: focusing it by a tap, typing one code point per keystroke into the key window's
// first responder, pasting as one change, deleting backwards and moving the caret. Each answers
// an error naming why nothing happened (domain kTestDriverErrorDomain), or success.
//
// Threads: main thread only. Nothing here runs the run loop.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/TextView.h"

namespace orvo::driver {

[[nodiscard]] Status focus(TextView& view);
// Keystrokes into the focused text view; an error when any keystroke was refused (the others
// still land).
[[nodiscard]] Status typeText(std::u16string_view text);
[[nodiscard]] Status pasteText(std::u16string_view text);
// The delete key, `count` times: each removes the code point before the caret (or the
// selection).
[[nodiscard]] Status deleteBackward(std::size_t count = 1);
[[nodiscard]] Status moveCaret(std::size_t position);

}  // namespace orvo::driver
