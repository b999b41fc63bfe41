#include "platform/ui/Image.h"

#include <cstring>

namespace orvo {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t bigEndian(const Data& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
}

}  // namespace

Result<std::shared_ptr<Image>> Image::fromPng(const Data& bytes, double scale) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    bool png = bytes.size() >= 24 && std::memcmp(bytes.data(), kSignature, 8) == 0 &&
               std::memcmp(bytes.data() + 12, "IHDR", 4) == 0;
    if (!png || !(scale > 0)) {
        return Error{kImageErrorDomain,
                     1,
                     {{kLocalizedDescriptionKey,
                       png ? "the scale is not positive" : "the bytes are not a PNG image"}}};
    }
    double width = bigEndian(bytes, 16) / scale;
    double height = bigEndian(bytes, 20) / scale;
    return std::make_shared<Image>(Size{width, height}, scale);
}

std::shared_ptr<Image> Image::stretchable(double leftCapWidth, double topCapHeight) const {
    auto image = std::make_shared<Image>(*this);
    image->leftCapWidth_ = leftCapWidth;
    image->topCapHeight_ = topCapHeight;
    return image;
}

}  // namespace orvo
