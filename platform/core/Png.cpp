/*
 * Encodes an RGBA bitmap as PNG in memory with libpng's simplified API, after checking that its
 * dimensions and byte count agree.
 */
#include "platform/core/Png.h"

#include <png.h>

#include <cstring>
#include <limits>

namespace orvo {
namespace {

constexpr std::size_t kBytesPerPixel = 4;

bool isWellFormed(const Bitmap& image) {
    // A row's byte count must fit the signed 32-bit stride: 2147483647 / 4 allows widths up to
    // 536870911.
    if (image.width == 0 || image.height == 0 ||
        image.width > std::numeric_limits<png_int_32>::max() / kBytesPerPixel) {
        return false;
    }
    return image.rgba.size() ==
           std::size_t{image.width} * std::size_t{image.height} * kBytesPerPixel;
}

}  // namespace

std::optional<Data> encodePng(const Bitmap& image) {
    if (!isWellFormed(image)) {
        return std::nullopt;
    }
    png_image description;
    std::memset(&description, 0, sizeof description);
    description.version = PNG_IMAGE_VERSION;
    description.width = image.width;
    description.height = image.height;
    description.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(description);
    // The buffer has the largest size the PNG can need; the write call puts the real length into
    // size, and the resize below cuts off the rest.
    Data bytes(size);
    const png_int_32 rowStride = static_cast<png_int_32>(image.width * kBytesPerPixel);
    bool written = png_image_write_to_memory(&description, bytes.data(), &size, 0,
                                             image.rgba.data(), rowStride, nullptr) != 0;
    png_image_free(&description);
    if (!written) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace orvo
