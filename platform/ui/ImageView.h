// orvo::ImageView: a view showing one image; made with an image, its frame takes the image's
// size at the origin. Threads: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace orvo {

class ImageView : public View {
public:
    explicit ImageView(std::shared_ptr<Image> image)
        : View(Rect{{0, 0}, image ? image->size() : Size{}}), image_(std::move(image)) {}

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }

    std::string className() const override { return "ImageView"; }

private:
    std::shared_ptr<Image> image_;
};

}  // namespace orvo
