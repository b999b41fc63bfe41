// orvo::Image: a picture as the screens use it: its size in points, its scale (pixels per point)
// and, for a stretchable image, the caps that keep their size when it is stretched. Held by
// std::shared_ptr and never changed once made (stretchable() makes a new one).
//
// fromPng() takes the size from the PNG header (width and height in pixels, divided by the
// scale); bytes that are not a PNG file, or a scale that is not positive, are refused with an
// error. Threads: any thread.
#pragma once

#include <memory>

#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/ui/Geometry.h"

namespace orvo {

inline constexpr const char* kImageErrorDomain = "OrvoImageErrorDomain";

class Image {
public:
    Image(Size size, double scale) : size_(size), scale_(scale) {}

    static Result<std::shared_ptr<Image>> fromPng(const Data& bytes, double scale);

    Size size() const { return size_; }
    double scale() const { return scale_; }
    double leftCapWidth() const { return leftCapWidth_; }
    double topCapHeight() const { return topCapHeight_; }
    std::shared_ptr<Image> stretchable(double leftCapWidth, double topCapHeight) const;

private:
    Size size_;
    double scale_;
    double leftCapWidth_ = 0;
    double topCapHeight_ = 0;
};

}  // namespace orvo
