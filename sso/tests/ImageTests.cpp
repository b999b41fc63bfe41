/*
 * Checks the PNG images built into the program, first their raw bytes by class name, then the
 * lookup by file name. The lookup chooses a variant by screen scale and system version, keeps each
 * image it made under the name it was asked for, and logs a name without data once. Screen and
 * cache belong to the whole process, so the fixture clears the cache before and after each test
 * and sets the screen to a fixed state at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/Screen.h"
#include "sso/signin/HXMImageClasses.h"
#include "sso/signin/HXMImageWithName.h"
#include "sso/tests/SsoSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// Sizes are in pixels, not points: 49 by 59 pixels at scale 2 are 24.5 by 29.5 points.
struct ImageCase {
    const char* className;
    std::uint32_t width;
    std::uint32_t height;
    bool withAlpha;
};

// Every compiled-in image with its pixel size and colour kind.
const ImageCase kImages[] = {
    {"HXM_tolvane_PNG", 25, 30, true},
    {"HXM_tolvane_2x_PNG", 49, 59, true},
    {"HXM_tolvane_Tessily_PNG", 32, 39, true},
    {"HXM_blueButton_PNG", 13, 30, true},
    {"HXM_blueButton_2x_PNG", 25, 58, true},
    {"HXM_blueButton_Tessily_PNG", 17, 38, true},
    {"HXM_greyButton_PNG", 13, 30, true},
    {"HXM_greyButton_2x_PNG", 25, 58, true},
    {"HXM_greyButton_Tessily_PNG", 17, 38, true},
    {"HXM_textField_PNG", 7, 33, true},
    {"HXM_textField_2x_PNG", 14, 66, true},
    {"HXM_textField_Tessily_PNG", 9, 43, true},
    {"HXM_systemLogo_PNG", 100, 100, true},
    {"HXM_systemLogo_2x_PNG", 200, 200, true},
    {"HXM_backgroundStripes_PNG", 42, 42, false},
    {"HXM_header_PNG", 320, 40, false},
    {"HXM_recallo_PNG", 28, 28, true},
    {"HXM_recallo_pressed_PNG", 28, 28, true},
    {"HXM_roundedRectangleShape_PNG", 30, 30, true},
    {"HXM_stripe_PNG", 1, 1, false},
};

// The most significant byte comes first, so 00 00 01 40 gives 320. Each byte is widened before its
// shift, as bytes from 0x80 shifted by 24 would not fit a signed int. Four bytes must be present
// from the given offset.
std::uint32_t bigEndian(const orvo::Data& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
}

// GoogleTest's ASSERT macros return from the function they stand in, so this one has to return
// void, and a failure ends the helper but not the test that called it.
void writeSystemVersion(const std::string& version) {
    const auto path = orvo::DeviceRoot::path("/System/version.plist");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_THAT(orvo::Files::writeAtomically(
        path, *orvo::PropertyList::write(
                  orvo::Value(orvo::Dictionary{{"productVersion", orvo::Value(version)},
                                               {"build", orvo::Value(std::string("1A1"))}}),
                  orvo::PropertyList::Format::Xml)), IsOk());
}

class ImageLookupTest : public ::testing::Test {
protected:
    // The member sandbox_ is built before this body runs, so it is in place when the version file
    // is written.
    ImageLookupTest() {
        HXMClearImagesCache();
        writeSystemVersion("6.1");
    }
    ~ImageLookupTest() override {
        HXMClearImagesCache();
        orvo::Screen::main().setForTesting({320, 480}, 2);
    }

    SsoSandbox sandbox_;
};

TEST(ImageClassTest, EveryImageIsACompletePngOfItsSizeAndKindAndDecodes) {
    for (const auto& c : kImages) {
        SCOPED_TRACE(c.className);
        const auto data = HXMImageDataForClassName(c.className);
        ASSERT_TRUE(data);
        // Signature 8, IHDR chunk 25 and IEND chunk 12 bytes; a real image must have more, because
        // pixel data lies between them. It also makes the offsets below valid.
        ASSERT_GT(data->size(), 8u + 25 + 12);
        EXPECT_EQ(std::memcmp(data->data(), "\x89PNG\r\n\x1A\n", 8), 0);
        EXPECT_EQ(std::string(data->begin() + 12, data->begin() + 16), "IHDR");
        EXPECT_EQ(bigEndian(*data, 16), c.width);
        EXPECT_EQ(bigEndian(*data, 20), c.height);
        EXPECT_EQ((*data)[24], 8);                    // bits per channel
        EXPECT_EQ((*data)[25], c.withAlpha ? 6 : 2);  // RGBA or RGB
        // The last chunk is 12 bytes: length, type and checksum of 4 each, so its name starts 8
        // from the end.
        EXPECT_EQ(std::string(data->end() - 8, data->end() - 4), "IEND");

        const auto image = orvo::Image::fromPng(*data, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ((*image)->pixelWidth(), c.width);
        // Decoding gives four bytes a pixel, even for images stored as RGB: the 1 by 1 stripe has
        // 4.
        EXPECT_EQ((*image)->rgba().size(), std::size_t(c.width) * c.height * 4);
        bool drawn = false;  // not blank: some pixel is visible
        // Starts at 3 and steps by 4 to look at the alpha byte of each pixel.
        for (std::size_t i = 3; i < (*image)->rgba().size(); i += 4) {
            drawn = drawn || (*image)->rgba()[i] > 0;
        }
        EXPECT_TRUE(drawn);
    }
    EXPECT_FALSE(HXMImageDataForClassName("HXM_tolvane_png"));
    EXPECT_FALSE(HXMImageDataForClassName("tolvane.png"));
}

TEST_F(ImageLookupTest, TheScaleOfTheScreenAndTheSystemVersionChooseTheVariant) {
    struct Case {
        const char* name;
        double screenScale;
        const char* systemVersion;
        double width, height, scale;  // points; 0 for no image
    };
    // A scale of 3 takes the double variant, and names without one fall back to the single image
    // at scale 1, as header.png does.
    const Case cases[] = {
        {"tolvane.png", 2, "6.1", 24.5, 29.5, 2},
        {"tolvane.png", 1, "6.1", 25, 30, 1},
        {"tolvane.png", 3, "6.1", 24.5, 29.5, 2},
        {"tolvane.png", 2, "4.0", 24.5, 29.5, 2},
        {"tolvane.png", 2, "3.2", 25, 30, 1},             // older systems: single scale only
        {"blueButton_Tessily.png", 2, "6.1", 17, 38, 1},  // no double-scale tablet variant
        {"header.png", 2, "6.1", 320, 40, 1},
        {"textField.PNG", 2, "6.1", 7, 33, 2},
        {"tolvane.jpg", 2, "6.1", 0, 0, 0},
        {"Tolvane.png", 2, "6.1", 0, 0, 0},  // class names are case-sensitive
        {"tolvane", 2, "6.1", 0, 0, 0},
        {"", 2, "6.1", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.screenScale) + " on " +
                     c.systemVersion);
        // tolvane.png comes up in several rows, and the cache would answer the later ones with the
        // image of the first.
        HXMClearImagesCache();
        orvo::Screen::main().setForTesting({320, 480}, c.screenScale);
        writeSystemVersion(c.systemVersion);
        const auto image = HXMImageWithName(c.name);
        if (c.scale == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size().width, c.width);
        EXPECT_EQ(image->size().height, c.height);
        EXPECT_EQ(image->scale(), c.scale);
    }
}

TEST_F(ImageLookupTest, ImagesAreCachedByTheNameAsPassed) {
    orvo::Screen::main().setForTesting({320, 480}, 2);
    const auto lower = HXMImageWithName("stripe.png");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(HXMImageWithName("stripe.png"), lower);
    const auto upper = HXMImageWithName("stripe.PNG");
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, lower);  // the same class, cached under its own name
    EXPECT_EQ(upper->rgba(), lower->rgba());
    EXPECT_EQ(HXMImageWithName("stripe.PNG"), upper);

    // The cache answers before the screen is asked again; clearing it makes the image afresh.
    orvo::Screen::main().setForTesting({320, 480}, 1);
    const auto logo = HXMImageWithName("tolvane.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->scale(), 1);
    orvo::Screen::main().setForTesting({320, 480}, 2);
    EXPECT_EQ(HXMImageWithName("tolvane.png"), logo);
    HXMClearImagesCache();
    const auto again = HXMImageWithName("tolvane.png");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, logo);
    EXPECT_EQ(again->scale(), 2);
}

TEST_F(ImageLookupTest, AMissGivesNoImageCachesNothingAndIsLoggedOncePerName) {
    // Reading the messages also empties the list, so only what is logged from here on is compared.
    sandbox_.messages();
    EXPECT_EQ(HXMImageWithName("missing.png"), nullptr);
    EXPECT_EQ(HXMImageWithName("missing.png"), nullptr);
    EXPECT_EQ(HXMImageWithName("other.png"), nullptr);
    EXPECT_EQ(HXMImageWithName("missing.png"), nullptr);
    EXPECT_EQ(sandbox_.messages(), (std::vector<std::string>{"No data for image \"missing.png\"",
                                                             "No data for image \"other.png\""}));
    // Clearing the cache also forgets which names were logged, so the same miss is reported again.
    HXMClearImagesCache();
    EXPECT_EQ(HXMImageWithName("missing.png"), nullptr);
    EXPECT_EQ(sandbox_.messages(), (std::vector<std::string>{"No data for image \"missing.png\""}));
}

}  // namespace
