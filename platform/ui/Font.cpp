/*
 * Maps a font value to one of two fixed font files and to a short text for dumps.
 */
#include "platform/ui/Font.h"

#include <cstdio>

namespace orvo {

std::string Font::filePath() const {
    return weight == Weight::bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                  : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::string Font::description() const {
    char size[32];
    // %g drops trailing zeros: 17.0 prints as 17 and 16.5 as 16.5.
    std::snprintf(size, sizeof size, "%g", pointSize);
    return std::string(weight == Weight::bold ? "Bold " : "System ") + size;
}

}  // namespace orvo
