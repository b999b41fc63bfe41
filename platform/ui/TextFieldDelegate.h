// orvo::TextFieldDelegate: the questions a text field asks its delegate about a person's editing,
// and what it tells it. Every answer defaults to yes and every message to nothing.
//
// shouldChangeCharacters() comes before each typed, pasted or replaced text (range and
// replacement in UTF-16 code units); a no leaves the field unchanged. shouldClear() before the
// clear button empties the field; shouldReturn() when the return key is pressed.
//
// Threads: main thread only.
#pragma once

#include <string_view>

#include "platform/ui/Geometry.h"

namespace orvo {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;

    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange /*range*/,
                                                 std::u16string_view /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
};

}  // namespace orvo
