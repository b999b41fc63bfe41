/*
 * Encodes small bitmaps as PNG and reads them back with libpng itself, so the encoder is judged by
 * an independent decoder. Bitmaps whose pixel bytes do not fit their width and height must give no
 * bytes at all.
 */
#include "platform/core/Png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvo {
namespace {

// Decodes PNG bytes back to RGBA pixels with libpng.
std::optional<Bitmap> decode(const Data& bytes) {
    // libpng requires this structure to be zeroed and its version set before the first call.
    png_image description;
    std::memset(&description, 0, sizeof description);
    description.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&description, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    // Reading the header filled in the file's own format; replacing it asks libpng to convert to
    // four bytes a pixel. It must come before PNG_IMAGE_SIZE, which computes the buffer size from
    // it.
    description.format = PNG_FORMAT_RGBA;
    Bitmap image{description.width, description.height, Data(PNG_IMAGE_SIZE(description))};
    if (!png_image_finish_read(&description, nullptr, image.rgba.data(), 0, nullptr)) {
        return std::nullopt;
    }
    return image;
}

Bitmap gradient(std::uint32_t width, std::uint32_t height) {
    Bitmap image{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The casts keep the low byte, so x = 7 gives 259, stored as 3. Alpha falls as x
            // grows, which puts partly transparent pixels into the test.
            image.rgba.insert(
                image.rgba.end(),
                {static_cast<std::uint8_t>(x * 37), static_cast<std::uint8_t>(y * 11),
                 static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(255 - x)});
        }
    }
    return image;
}

TEST(PngTest, EncodesPixelsThatDecodeUnchanged) {
    for (const Bitmap& image : {gradient(1, 1), gradient(3, 2), gradient(64, 48)}) {
        std::optional<Data> bytes = encodePng(image);
        ASSERT_TRUE(bytes) << image.width << "x" << image.height;
        const std::string signature = "\x89PNG\r\n\x1a\n";
        ASSERT_GE(bytes->size(), signature.size());
        EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), signature);
        EXPECT_EQ(decode(*bytes), std::optional(image));
    }
}

TEST(PngTest, RefusesImagesThatAreNotWellFormed) {
    Bitmap shortRows = gradient(4, 4);
    // A 4 by 4 image needs 64 bytes; this leaves 63.
    shortRows.rgba.pop_back();
    const std::vector<Bitmap> cases = {
        Bitmap{},                  // no pixels at all
        Bitmap{0, 3, {}},          // no width
        Bitmap{2, 0, {}},          // no height
        shortRows,                 // one byte missing
        Bitmap{1, 1, Data(8, 0)},  // bytes for two pixels
    };
    for (const Bitmap& image : cases) {
        EXPECT_EQ(encodePng(image), std::nullopt) << image.width << "x" << image.height;
    }
}

}  // namespace
}  // namespace orvo
