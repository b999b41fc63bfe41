// orvo::Image: a picture as the screens use it: its size in points, its scale (pixels per point),
// its pixels when it was made from an image file and, for a stretchable image, the caps that keep
// their size when it is stretched, and its rendering mode: drawn as it is (original, the default)
// or as a template, whose pixels take the tint colour of the view that shows it and keep their
// alpha. Held by std::shared_ptr and never changed once made (stretchable(), withRenderingMode()
// and tinted() make new ones, sharing or copying the pixels).
//
// fromPng() takes a complete PNG file: the signature, the IHDR chunk first and the IEND chunk
// last are checked, then libpng decodes it to 8-bit RGBA; the size in points is the pixel size
// divided by the scale. Bytes that are not such a file or do not decode, and a scale that is not
// positive, are refused with an error. Threads: any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Color.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/ui/Geometry.h"

namespace orvo {

inline constexpr const char* kImageErrorDomain = "OrvoImageErrorDomain";

class Image {
public:
    enum class RenderingMode { original, alwaysTemplate };

    Image(Size size, double scale) : size_(size), scale_(scale) {}

    static Result<std::shared_ptr<Image>> fromPng(const Data& bytes, double scale);

    Size size() const { return size_; }
    double scale() const { return scale_; }
    double leftCapWidth() const { return leftCapWidth_; }
    double topCapHeight() const { return topCapHeight_; }
    std::shared_ptr<Image> stretchable(double leftCapWidth, double topCapHeight) const;
    RenderingMode renderingMode() const { return renderingMode_; }
    std::shared_ptr<Image> withRenderingMode(RenderingMode mode) const;
    // An original image of the same size whose every pixel has the tint's colour and its own
    // alpha times the tint's alpha.
    std::shared_ptr<Image> tinted(Color tint) const;

    // The decoded pixels, row by row from the top left, four bytes (RGBA, straight alpha) per
    // pixel; empty for an image not made from a file.
    std::uint32_t pixelWidth() const { return pixelWidth_; }
    std::uint32_t pixelHeight() const { return pixelHeight_; }
    const Data& rgba() const { return *rgba_; }

private:
    Size size_;
    double scale_;
    double leftCapWidth_ = 0;
    double topCapHeight_ = 0;
    RenderingMode renderingMode_ = RenderingMode::original;
    std::uint32_t pixelWidth_ = 0;
    std::uint32_t pixelHeight_ = 0;
    std::shared_ptr<const Data> rgba_ = std::make_shared<const Data>();
};

}  // namespace orvo
