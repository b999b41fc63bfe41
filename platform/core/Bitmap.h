// orvo::Bitmap: a picture as 8-bit RGBA pixels, row by row from the top left, four bytes per
// pixel (red, green, blue, alpha; alpha not premultiplied). A plain value; it is well formed
// when `rgba` holds exactly width * height * 4 bytes and neither side is 0.
#pragma once

#include <cstdint>

#include "platform/core/Value.h"

namespace orvo {

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Data rgba;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

}  // namespace orvo
