/*
 * Decodes PNG bytes into a shared RGBA buffer and derives changed images from existing ones. A
 * cheap framing check runs before libpng sees the bytes. Each deriving method copies the image
 * object, which shares the pixel buffer, and then changes the copy; tinted() gives its copy a
 * buffer of its own, since it alters pixels.
 */
#include "platform/ui/Image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The IEND chunk as it ends every PNG file: length 0, type, CRC.
constexpr unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// Needs at + 3 to lie inside the bytes. The casts come before the shifts so that a high first byte
// does not overflow a signed int.
std::uint32_t bigEndian(const Data& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
}

// Signature, then IHDR (length 13) first, and IEND last.
bool framedAsPng(const Data& bytes) {
    // The size test comes first and guards the reads after it: 8 bytes of signature, 25 of IHDR
    // chunk (4 length, 4 type, 13 data, 4 CRC) and 12 of IEND.
    return bytes.size() >= 8 + 25 + 12 && std::memcmp(bytes.data(), kSignature, 8) == 0 &&
           bigEndian(bytes, 8) == 13 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0 &&
           std::memcmp(bytes.data() + bytes.size() - 12, kEnd, 12) == 0;
}

Error imageError(const char* description) {
    return Error{kImageErrorDomain, 1, {{kLocalizedDescriptionKey, description}}};
}

}  // namespace

Result<std::shared_ptr<Image>> Image::fromPng(const Data& bytes, double scale) {
    // Written as a negation so that NaN is refused too.
    if (!(scale > 0)) {
        return imageError("the scale is not positive");
    }
    if (!framedAsPng(bytes)) {
        return imageError("the bytes are not a PNG image");
    }
    png_image decoder{};
    decoder.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&decoder, bytes.data(), bytes.size())) {
        png_image_free(&decoder);
        return imageError("the PNG image cannot be decoded");
    }
    // The format must be set between the two read calls: PNG_IMAGE_SIZE and the final read both
    // depend on it, together with the dimensions the first call filled in.
    decoder.format = PNG_FORMAT_RGBA;
    auto pixels = std::make_shared<Data>(PNG_IMAGE_SIZE(decoder));
    if (!png_image_finish_read(&decoder, nullptr, pixels->data(), 0, nullptr)) {
        png_image_free(&decoder);
        return imageError("the PNG image cannot be decoded");
    }
    // A picture of 200 by 100 pixels at scale 2 measures 100 by 50 points.
    auto image =
        std::make_shared<Image>(Size{decoder.width / scale, decoder.height / scale}, scale);
    image->pixelWidth_ = decoder.width;
    image->pixelHeight_ = decoder.height;
    image->rgba_ = std::move(pixels);
    return image;
}

std::shared_ptr<Image> Image::stretchable(double leftCapWidth, double topCapHeight) const {
    auto image = std::make_shared<Image>(*this);
    image->leftCapWidth_ = leftCapWidth;
    image->topCapHeight_ = topCapHeight;
    return image;
}

std::shared_ptr<Image> Image::withRenderingMode(RenderingMode mode) const {
    auto image = std::make_shared<Image>(*this);
    image->renderingMode_ = mode;
    return image;
}

std::shared_ptr<Image> Image::tinted(Color tint) const {
    auto image = std::make_shared<Image>(*this);
    image->renderingMode_ = RenderingMode::original;
    const auto channel = [](double value) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    const std::uint8_t red = channel(tint.red);
    const std::uint8_t green = channel(tint.green);
    const std::uint8_t blue = channel(tint.blue);
    const double alpha = std::clamp(tint.alpha, 0.0, 1.0);
    auto pixels = std::make_shared<Data>(*rgba_);
    // The tint's alpha scales each pixel's own: 200 at tint alpha 0.5 becomes 100. An image
    // without pixels skips the loop.
    for (std::size_t at = 0; at + 3 < pixels->size(); at += 4) {
        (*pixels)[at] = red;
        (*pixels)[at + 1] = green;
        (*pixels)[at + 2] = blue;
        (*pixels)[at + 3] = static_cast<std::uint8_t>(std::lround((*pixels)[at + 3] * alpha));
    }
    image->rgba_ = std::move(pixels);
    return image;
}

}  // namespace orvo
