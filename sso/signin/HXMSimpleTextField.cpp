/*
 * Draws a borderless field on a stretched image and insets its text.
 */
#include "sso/signin/HXMSimpleTextField.h"

HXMSimpleTextField::HXMSimpleTextField(orvo::Rect frame, bool tablet,
                                       std::shared_ptr<orvo::Image> background)
    : orvo::TextField(frame) {
    if (background) {
        setBackground(background->stretchable(tablet ? 4 : 3, 0));
    }
    setBorderStyle(orvo::BorderStyle::none);
}

orvo::Rect HXMSimpleTextField::textRectForBounds(orvo::Rect bounds) const {
    // The third value is a width: with the clear button at 171 it is 158, so text runs from 7 to
    // 165.
    return orvo::Rect::make(7, 2, clearButtonRectForBounds(bounds).minX() - 13,
                            bounds.size.height - 4);
}

orvo::Rect HXMSimpleTextField::placeholderRectForBounds(orvo::Rect bounds) const {
    orvo::Rect text = textRectForBounds(bounds);
    // Only the origin moves; the width stays.
    text.origin.x = 9;
    return text;
}
