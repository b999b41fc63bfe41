// orvo::Color: an RGBA colour with components from 0 to 1. A plain value.
#pragma once

namespace orvo {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace orvo
