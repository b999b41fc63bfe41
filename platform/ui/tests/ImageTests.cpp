/*
 * Tests how PNG bytes become an image and how unfit bytes are refused. One small PNG held in
 * memory feeds both tests: the first decodes it at several scales and checks sizes and pixels, the
 * second damages a fresh copy per case and checks the error's domain and description. No files are
 * read, so the cases depend on nothing but the bytes and the scale.
 */
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A 2 x 2 RGBA PNG: red, half-transparent green; blue, transparent white.
const orvo::Data kTwoByTwo = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x08, 0x1b, 0x18, 0x80, 0x34, 0x08, 0x30, 0x00, 0x00, 0x43, 0xd3, 0x08, 0x79, 0xc9, 0x15,
    0x1c, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// The offset follows from the PNG layout: 8 signature bytes, 25 for the whole IHDR chunk (length,
// type, 13 data bytes, checksum), then 8 for the length and type of IDAT, 41 in all.
constexpr std::size_t kIdatData = 41;  // first byte of the compressed pixels

TEST(ImageTest, APngIsDecodedAndSizedInPointsByItsScale) {
    // The size in points is pixels divided by scale, so 2 pixels give 2, 1 and 4 points here,
    // while the pixel counts and the RGBA bytes stay the same.
    for (double scale : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(scale);
        const auto image = orvo::Image::fromPng(kTwoByTwo, scale);
        ASSERT_TRUE(image);
        EXPECT_EQ((*image)->size().width, 2 / scale);
        EXPECT_EQ((*image)->size().height, 2 / scale);
        EXPECT_EQ((*image)->scale(), scale);
        EXPECT_EQ((*image)->pixelWidth(), 2u);
        EXPECT_EQ((*image)->pixelHeight(), 2u);
        EXPECT_EQ((*image)->rgba(), (orvo::Data{255, 0, 0, 255, 0, 255, 0, 128,  //
                                                0, 0, 255, 255, 255, 255, 255, 0}));
    }
    // Stretching alone does not resize the pixels: 2 x 2 pixels of 4 bytes are still 16. An image
    // made from a size only has no pixel bytes.
    const auto stretched = (*orvo::Image::fromPng(kTwoByTwo, 1))->stretchable(1, 1);
    EXPECT_EQ(stretched->rgba().size(), 16u);
    EXPECT_EQ(orvo::Image(orvo::Size{3, 4}, 1).rgba().size(), 0u);
}

TEST(ImageTest, BytesThatAreNotACompletePngAreRefused) {
    using Damage = std::function<void(orvo::Data&)>;
    struct Case {
        const char* what;
        Damage damage;
        double scale;
        const char* description;
    };
    // Each row spoils one thing. Byte 12 starts the type of the first chunk, the last 12 bytes are
    // the whole IEND chunk, and byte 24 is the bit depth, after the signature, the chunk's length
    // and type, and two 4-byte dimensions.
    const Case cases[] = {
        {"scale 0", [](orvo::Data&) {}, 0, "the scale is not positive"},
        {"negative scale", [](orvo::Data&) {}, -1, "the scale is not positive"},
        {"empty", [](orvo::Data& d) { d.clear(); }, 1, "the bytes are not a PNG image"},
        {"signature", [](orvo::Data& d) { d[1] = 'Q'; }, 1, "the bytes are not a PNG image"},
        {"IHDR not first", [](orvo::Data& d) { d[12] = 'X'; }, 1, "the bytes are not a PNG image"},
        {"no IEND", [](orvo::Data& d) { d.resize(d.size() - 12); }, 1,
         "the bytes are not a PNG image"},
        {"bytes after IEND", [](orvo::Data& d) { d.push_back(0); }, 1,
         "the bytes are not a PNG image"},
        {"damaged pixels", [](orvo::Data& d) { d[kIdatData + 4] ^= 0xFF; }, 1,
         "the PNG image cannot be decoded"},
        {"impossible bit depth", [](orvo::Data& d) { d[24] = 7; }, 1,
         "the PNG image cannot be decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvo::Data bytes = kTwoByTwo;
        c.damage(bytes);
        const auto image = orvo::Image::fromPng(bytes, c.scale);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().domain, orvo::kImageErrorDomain);
        EXPECT_EQ(image.error().userInfo.at(orvo::kLocalizedDescriptionKey),
                  orvo::Value(std::string(c.description)));
    }
}

}  // namespace
