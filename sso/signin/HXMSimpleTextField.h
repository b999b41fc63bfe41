// HXMSimpleTextField: the text field of the simple sign-in dialog: a stretchable background image
// ("textField.png", "textField_Tessily.png" on a tablet; left cap 3 or 4 points), no border, the
// text 7 points and the placeholder 9 points from the left, 2 from the top, ending 13 points
// before the clear button. Threads: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

class HXMSimpleTextField : public orvo::TextField {
public:
    // `background` is the looked-up image (none when it is missing: an unthemed field).
    HXMSimpleTextField(orvo::Rect frame, bool tablet, std::shared_ptr<orvo::Image> background);

    static const char* backgroundImageName(bool tablet) {
        return tablet ? "textField_Tessily.png" : "textField.png";
    }

    orvo::Rect textRectForBounds(orvo::Rect bounds) const override;
    orvo::Rect editingRectForBounds(orvo::Rect bounds) const override {
        return textRectForBounds(bounds);
    }
    orvo::Rect placeholderRectForBounds(orvo::Rect bounds) const override;
};
