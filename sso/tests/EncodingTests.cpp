/*
 * Checks the Base64 and Base16 conversions, the random filler characters and the obscured strings,
 * which place text bytes at even offsets and filler at odd ones. Expected values are literals or
 * round trips, and the accepted and refused inputs sit side by side so that the limits are
 * visible. Refused input gives an empty optional, and the sandbox in the fixture records what was
 * logged; reading its messages also empties them, so loops can check one case at a time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sso/core/HXFEncoding.h"
#include "sso/tests/HexBytes.h"
#include "sso/tests/SsoSandbox.h"

namespace {

using ::testing::ElementsAre;

class EncodingTest : public ::testing::Test {
protected:
    SsoSandbox sandbox_;
};

// The alphabet runs from '.' to 'U' without the colon, 39 characters. The zero byte, 'X' and
// lower-case letters lie outside it, which lets the tests below tell filler from untouched memory
// and from their text.
bool isFiller(char c) {
    return c >= '.' && c <= 'U' && c != ':';
}

TEST_F(EncodingTest, Base64EncodesWithPaddingAndWithoutLineBreaks) {
    struct Case {
        std::string plain;
        std::string encoded;
    };
    // The short texts cover all three remainders of the length by 3: one byte left gives "==", two
    // give "=", none gives no padding. The 60 bytes make 80 characters in one run, longer than the
    // 76 at which MIME would break the line.
    const std::vector<Case> cases = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string(60, 'x'),
         "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HXFEncodeBase64(textBytes(c.plain)), c.encoded);
    }
    // The bits split into 62, 63 and 60, which reaches the last two characters of the alphabet,
    // '+' and '/'.
    EXPECT_EQ(HXFEncodeBase64(hexBytes("fbff")), "+/8=");
    EXPECT_TRUE(sandbox_.messages().empty());
}

// Both inputs give nothing, but with different messages: a missing buffer is a bad parameter, an
// empty one a failed encoding.
TEST_F(EncodingTest, Base64EncodingRefusesNoneAndEmptyBuffers) {
    EXPECT_EQ(HXFEncodeBase64(std::nullopt), std::nullopt);
    EXPECT_EQ(HXFEncodeBase64(orvo::Data()), std::nullopt);
    EXPECT_THAT(sandbox_.messages(), ElementsAre("Invalid parameter!", "Failed to encode!"));
}

// An empty plain means that the text must be refused with one message.
struct DecodeCase {
    std::string name;
    std::string text;
    std::optional<std::string> plain;
};

TEST_F(EncodingTest, Base64DecodingToleratesWhatPeersSendAndRefusesBadPadding) {
    // The padding is checked only when the text read ends in "=", so "Zh==" is refused and the
    // same text with a line break after it is not. In "Zh==" the second character is 33, binary
    // 100001, whose low 4 bits would be lost; in "Zm9=" the third is 61, binary 111101, which
    // would lose its low 2 bits.
    const std::vector<DecodeCase> cases = {
        {"padded", "Zm9vYg==", "foob"},
        {"unpadded", "Zm9vYg", "foob"},
        {"line breaks and blanks anywhere", "Zm9v\r\nY m\tFy", "foobar"},
        {"any other character is skipped", "Zm*9v!YmFy", "foobar"},
        {"padding in the middle is skipped", "Zm9v=Zm9v", "foofoo"},
        {"a lone last character adds nothing", "Zm9vY", "foo"},
        {"empty text", "", ""},
        {"a line break after the padding skips the check", "Zh==\n", "f"},
        {"padding after one character of a group", "Zm9vY=", std::nullopt},
        {"padding after a complete group", "Zm9v=", std::nullopt},
        {"padding over non-zero bits", "Zh==", std::nullopt},
        {"padding over non-zero bits of three", "Zm9=", std::nullopt},
        {"only padding", "==", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = HXFDecodeBase64(c.text);
        if (c.plain) {
            EXPECT_EQ(decoded, textBytes(*c.plain));
        } else {
            EXPECT_EQ(decoded, std::nullopt);
            EXPECT_THAT(sandbox_.messages(), ElementsAre("Failed to decode!"));
        }
    }
}

TEST_F(EncodingTest, Base64PaddingIsRefusedOverEverySetBitItWouldDrop) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 'o' is 40, binary 101000, and has a bit among the low 4; '+' is 62, binary 111110, and has
    // one among the low 2.
    EXPECT_EQ(HXFDecodeBase64("Zo=="), std::nullopt);
    EXPECT_EQ(HXFDecodeBase64("Zm+="), std::nullopt);
    // Two characters keep 8 bits: the low 4 bits of the second must be zero.
    for (int bit = 0; bit < 6; ++bit) {
        SCOPED_TRACE("two characters, bit " + std::to_string(bit));
        // Shifting 1 picks the character whose value has just this bit set. Bit 3 gives 'I' (8),
        // which is refused, and bit 4 gives 'Q' (16), which is kept.
        const std::string text = std::string("Z") + alphabet[1 << bit] + "==";
        EXPECT_EQ(HXFDecodeBase64(text).has_value(), bit >= 4);
    }
    // Three characters keep 16 bits: the low 2 bits of the third must be zero.
    for (int bit = 0; bit < 6; ++bit) {
        SCOPED_TRACE("three characters, bit " + std::to_string(bit));
        // Here the limit lies lower: bit 1 gives 'C' (2), which is refused, and bit 2 gives 'E'
        // (4), which is accepted.
        const std::string text = std::string("Zm") + alphabet[1 << bit] + "=";
        EXPECT_EQ(HXFDecodeBase64(text).has_value(), bit >= 2);
    }
    EXPECT_EQ(HXFDecodeBase64("Zg=="), textBytes("f"));
    EXPECT_EQ(HXFDecodeBase64("Zm8="), textBytes("fo"));
}

TEST_F(EncodingTest, Base64DecodingReadsOnlyAsManyBytesAsTheTextHasUtf16Units) {
    // "é" has 2 UTF-8 bytes but 1 UTF-16 unit, so the final "=" is not read and not checked.
    EXPECT_EQ(HXFDecodeBase64("Zh\xC3\xA9="), textBytes("f"));
    // The text has 8 + 2 + 2 = 12 units, so 12 of its 14 bytes are read: the letters and the
    // 4-byte character, which is skipped. Had the "==" been read, padding after a complete group
    // would have been refused.
    EXPECT_EQ(HXFDecodeBase64("Zm9vYmFy\xF0\x9F\x98\x80=="), textBytes("foobar"))
        << "a 4-byte character counts 2 units: the padding is not read";
    EXPECT_EQ(HXFDecodeBase64(std::nullopt), std::nullopt);
    EXPECT_THAT(sandbox_.messages(), ElementsAre("Invalid parameter!"));
}

TEST_F(EncodingTest, Base16IsLowerCaseAndDecodesDigitsOfEitherCase) {
    EXPECT_EQ(HXFEncodeBase16(hexBytes("00a1ff0a")), "00a1ff0a");
    EXPECT_EQ(HXFEncodeBase16(orvo::Data()), "");
    // Characters that are not hex digits are skipped before the digits are paired, so "x1y2z"
    // gives the byte 12. A lone last digit becomes the high half of its byte: "abc" gives ab c0.
    const std::vector<std::pair<std::string, orvo::Data>> cases = {
        {"0A", hexBytes("0a")},    {"0a", hexBytes("0a")},
        {"0 a", hexBytes("0a")},   {"DEADbeef", hexBytes("deadbeef")},
        {"abc", hexBytes("abc0")}, {"x1y2z", hexBytes("12")},
        {"", orvo::Data()},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(HXFDecodeBase16(text), bytes) << text;
    }
    EXPECT_EQ(HXFEncodeBase16(std::nullopt), std::nullopt);
    EXPECT_EQ(HXFDecodeBase16(std::nullopt), std::nullopt);
    EXPECT_THAT(sandbox_.messages(), ElementsAre("Invalid parameter!", "Invalid parameter!"));
}

TEST_F(EncodingTest, FillerCharactersComeFromTheirAlphabetAndEndWithAZeroByte) {
    // One byte more than the characters asked for, because the terminating zero is written after
    // them. The 'X' is not in the alphabet, so a position left unwritten would fail the check.
    std::vector<char> buffer(4097, 'X');
    HXFMakeRandomString(buffer.data(), 4096);
    EXPECT_EQ(buffer[4096], '\0');
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end() - 1, isFiller));
    EXPECT_NE(std::string(buffer.data(), 64), std::string(buffer.data() + 64, 64));

    char untouched = 'X';
    // A length of zero writes nothing, not even the zero byte.
    HXFMakeRandomString(&untouched, 0);
    EXPECT_EQ(untouched, 'X');
}

TEST_F(EncodingTest, FillerCharactersCanBeDrawnOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 8;
    // Sized before the threads start: each one writes only its own element and the vector never
    // reallocates, so no lock is needed here.
    std::vector<std::string> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            std::vector<char> buffer(257);
            for (int round = 0; round < 200; ++round) {
                HXFMakeRandomString(buffer.data(), 256);
            }
            // The assignment stops at the terminating zero, so each string holds the 256
            // characters of the last round.
            drawn[static_cast<std::size_t>(t)] = buffer.data();
        });
    }
    for (auto& thread : threads) {
        // The strings may be read only after all the threads have ended.
        thread.join();
    }
    for (const auto& text : drawn) {
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), isFiller));
    }
    EXPECT_NE(drawn[0], drawn[1]) << "threads starting together draw different characters";
}

TEST_F(EncodingTest, AnObscuredStringHidesTheTextAtEvenOffsets) {
    const auto obscured = HXFEncodeObscuredString("abc", 16);
    ASSERT_TRUE(obscured);
    ASSERT_EQ(obscured->size(), 16u);
    // Only the even offsets are compared; the zeros at odd offsets just keep the positions
    // readable. The text takes offsets 0, 2 and 4, and zeros fill the remaining even ones, so
    // decoding stops after "abc".
    const orvo::Data evenOffsets = {'a', 0, 'b', 0, 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 16; ++i) {
        if (i % 2 == 0) {
            EXPECT_EQ((*obscured)[i], evenOffsets[i]) << i;
        } else {
            EXPECT_TRUE(isFiller(static_cast<char>((*obscured)[i]))) << i;
        }
    }
    EXPECT_EQ(HXFDecodeObscuredString(*obscured), "abc");
}

TEST_F(EncodingTest, AnObscuredStringIsTwiceTheTextWhenThatExceedsTheMinimum) {
    const std::string text = "caf\xC3\xA9 au lait";  // 13 UTF-8 bytes
    // 13 bytes need 26, which exceeds the minimum of 8; in the test above 3 bytes need 6 and the
    // minimum of 16 wins.
    const auto obscured = HXFEncodeObscuredString(text, 8);
    ASSERT_TRUE(obscured);
    EXPECT_EQ(obscured->size(), 26u);
    EXPECT_EQ(HXFDecodeObscuredString(*obscured), text);

    // The explicit length of 5 keeps the zero byte inside the view, yet only "ab" is encoded: 2
    // bytes, so 4 in the result.
    const auto cut = HXFEncodeObscuredString(std::string_view("ab\0cd", 5), 0);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 4u) << "the text ends at its first zero byte";
    EXPECT_EQ(HXFEncodeObscuredString("", 0), orvo::Data());
}

TEST_F(EncodingTest, AnObscuredStringOfAnImpossibleSizeIsRefusedWithoutThrowing) {
    // The last value is one byte above the largest accepted minimum, 64 MiB, which the check after
    // the loop still accepts. The values near UINT64_MAX would wrap around if anything were added
    // to them.
    for (const std::uint64_t minimum :
         {UINT64_MAX, UINT64_MAX - 1, std::uint64_t{1} << 40, (std::uint64_t{64} << 20) + 1}) {
        SCOPED_TRACE(minimum);
        EXPECT_EQ(HXFEncodeObscuredString("abc", minimum), std::nullopt);
        // Kept in a local because reading the messages empties them, and both their number and the
        // text are checked.
        const auto messages = sandbox_.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with("Failed to generate obscured string"));
    }
    EXPECT_EQ(HXFEncodeObscuredString("abc", std::uint64_t{64} << 20)->size(),
              std::uint64_t{64} << 20);
}

TEST_F(EncodingTest, ObscuredStringsRefuseWhatIsNotUtf8) {
    // 0xC3 starts a 2-byte sequence and needs a byte from 0x80 to 0xBF after it; 0x28 is not one.
    EXPECT_EQ(HXFEncodeObscuredString("bad \xC3\x28", 16), std::nullopt);
    EXPECT_EQ(HXFEncodeObscuredString(std::nullopt, 16), std::nullopt);
    EXPECT_EQ(sandbox_.messages(),
              std::vector<std::string>(
                  2, "Failed to generate obscured string: the text has no UTF-8 form"));

    // One byte is less than a single pair of text and filler, so it is refused. The next buffer
    // has 0xC3 and 0x28 at its even offsets, the same invalid sequence as above.
    EXPECT_EQ(HXFDecodeObscuredString(orvo::Data{'a'}), std::nullopt);
    EXPECT_EQ(HXFDecodeObscuredString(orvo::Data{0xC3, '.', 0x28, '.'}), std::nullopt);
    EXPECT_EQ(HXFDecodeObscuredString(orvo::Data{'a', '.', 'b'}), "a")
        << "an odd last byte is not part of the text";
    // Unlike encoding, decoding refuses without logging.
    EXPECT_TRUE(sandbox_.messages().empty());
}

}  // namespace
