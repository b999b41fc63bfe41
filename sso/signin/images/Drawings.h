// The drawings of the sign-in interface's built-in images, each in points on a canvas of any
// scale: the maker logo, the button and text-field backgrounds (stretchable: their middle column
// is uniform), the round system logo, the recovery button and the plain patterns.
#pragma once

#include "sso/signin/images/Canvas.h"

namespace drawings {

void logo(Canvas& canvas);
void button(Canvas& canvas, Colour top, Colour bottom, Colour border);
void textField(Canvas& canvas);
void systemLogo(Canvas& canvas);
void stripes(Canvas& canvas);
void header(Canvas& canvas);
void recovery(Canvas& canvas, bool pressed);
void roundedRectangle(Canvas& canvas);
void stripe(Canvas& canvas);

}  // namespace drawings
