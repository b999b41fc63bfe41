// The sign-in interface's compiled-in images: for each, the complete PNG file (8 bits per
// channel) as HXM_<name>_bytes with its length HXM_<name>_bytes_length. The bytes are drawn by
// the build's image generator (images/generate.cpp) into a generated source file.
#pragma once

#include <cstddef>

// Every image name, "<base>" or "<base>_2x" for the double-scale variant.
#define HXM_IMAGE_NAMES(X)                                                                     \
    X(tolvane)                                                                                 \
    X(tolvane_2x) X(tolvane_Tessily) X(blueButton) X(blueButton_2x) X(blueButton_Tessily)      \
        X(greyButton) X(greyButton_2x) X(greyButton_Tessily) X(textField) X(textField_2x)      \
            X(textField_Tessily) X(systemLogo) X(systemLogo_2x) X(backgroundStripes) X(header) \
                X(recallo) X(recallo_pressed) X(roundedRectangleShape) X(stripe)

#define HXM_DECLARE_IMAGE_BYTES(name)                \
    extern const unsigned char HXM_##name##_bytes[]; \
    extern const std::size_t HXM_##name##_bytes_length;
HXM_IMAGE_NAMES(HXM_DECLARE_IMAGE_BYTES)
#undef HXM_DECLARE_IMAGE_BYTES
