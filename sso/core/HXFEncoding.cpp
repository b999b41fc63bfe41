/*
 * Encodes bytes as Base64 or Base16 text and back, and hides a text among random filler
 * characters. Both decoders skip characters outside their alphabet, and the Base64 decoder also
 * checks the padding at the end. An obscured buffer carries the text in its even positions and
 * filler in the odd ones, with a zero in the next even position when there is room. Its decoder
 * reads the even positions up to that zero or the end of the data.
 */
#include "sso/core/HXFEncoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <vector>

#include "platform/security/SecureRandom.h"
#include "sso/core/HXFLog.h"
#include "sso/core/Utf8.h"

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase16Digits = "0123456789abcdef";
constexpr int kNotInAlphabet = -1;

constexpr char kFirstFiller = '.';
// The filler runs from '.' (46) over 40 codes to 'U' (85), so it contains no zero byte.
constexpr unsigned kFillerRange = 40;

// Indexed by the unsigned byte value, so every possible char has an entry. "=" is not in the
// alphabet and is skipped like a line break.
std::array<int, 256> base64Values() {
    std::array<int, 256> values{};
    values.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int>(i);
    }
    return values;
}

int base16Value(char c) {
    const auto position =
        kBase16Digits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return position == std::string_view::npos ? kNotInAlphabet : static_cast<int>(position);
}

// The bytes of the text that the decoders read: as many as the text has UTF-16 code units.
std::string_view examinedBytes(std::string_view text) {
    return text.substr(0, passvane::utf8::utf16Length(text));
}

// Obscured buffers hold passwords and short texts; a larger size is a caller's mistake, refused
// rather than allocated.
constexpr std::uint64_t kLargestObscuredSize = std::uint64_t{64} << 20;

char fillerCharacter(std::uint32_t random) {
    // A random value of 52 leaves 12, and 46 + 12 is ':' (58), which is replaced by ';'. A colon
    // therefore never appears as filler.
    const char c = static_cast<char>(kFirstFiller + random % kFillerRange);
    return c == ':' ? ';' : c;
}

// A final "=" is accepted only after two or three characters of a group whose bits beyond the
// completed bytes are zero.
bool paddingIsValid(int charactersInGroup, int lastValue) {
    // Two characters carry 12 bits, of which 8 form a byte and 4 are left over; three carry 18
    // bits and leave 2. "QQ==" passes because Q is 16, with its low four bits zero; "QR==" fails
    // because R is 17.
    if (charactersInGroup == 2) {
        return (lastValue & 0x0F) == 0;
    }
    if (charactersInGroup == 3) {
        return (lastValue & 0x03) == 0;
    }
    return false;
}

}  // namespace

// The buffer needs room for count + 1 characters because a NUL is added. With a count of 0 nothing
// is written, not even the NUL.
void HXFMakeRandomString(char* buffer, std::size_t count) {
    if (count == 0) {
        return;
    }
    std::vector<std::uint32_t> randoms(count);
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(randoms.data()),
                                        randoms.size() * sizeof(std::uint32_t));
    if (!orvo::SecureRandom::fill(bytes)) {
        HXF_LOG_ERROR("Failed to get random bytes for the filler characters");
    }
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = fillerCharacter(randoms[i]);
    }
    buffer[count] = '\0';
}

std::optional<std::string> HXFEncodeBase64(HXFBytes data) {
    if (!data) {
        HXF_LOG_ERROR("Invalid parameter!");
        return std::nullopt;
    }
    if (data->empty()) {
        HXF_LOG_ERROR("Failed to encode!");
        return std::nullopt;
    }
    std::string text;
    text.reserve((data->size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data->size(); i += 3) {
        const std::size_t left = data->size() - i;
        // Missing bytes count as zero, which gives the zero spare bits that the decoder demands
        // before "=". The single byte 0x41 makes the group 0x410000, whose first two six-bit parts
        // are both 16, giving "QQ==".
        const std::uint32_t group = (*data)[i] << 16 | (left > 1 ? (*data)[i + 1] << 8 : 0) |
                                    (left > 2 ? (*data)[i + 2] : 0);
        text += kBase64Alphabet[group >> 18 & 0x3F];
        text += kBase64Alphabet[group >> 12 & 0x3F];
        text += left > 1 ? kBase64Alphabet[group >> 6 & 0x3F] : '=';
        text += left > 2 ? kBase64Alphabet[group & 0x3F] : '=';
    }
    return text;
}

std::optional<orvo::Data> HXFDecodeBase64(HXFText text) {
    if (!text) {
        HXF_LOG_ERROR("Invalid parameter!");
        return std::nullopt;
    }
    // Built once, on the first call; the language makes this initialisation safe across threads.
    static const std::array<int, 256> kValues = base64Values();
    const std::string_view input = examinedBytes(*text);
    orvo::Data bytes;
    bytes.reserve(input.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int inGroup = 0;
    int lastValue = 0;
    for (const char c : input) {
        const int value = kValues[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet) {
            continue;
        }
        lastValue = value;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        // Four characters make 24 bits, hence three bytes: "QUJD" has the values 16, 20, 9 and 3
        // and gives 0x41, 0x42, 0x43.
        if (++inGroup == 4) {
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(bits >> 16),
                          static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
            bits = 0;
            inGroup = 0;
        }
    }
    // The leftover bits are moved up to where a full group would have them: "QQ" holds 1040,
    // shifted by 12 it is 0x410000, and the top byte is 0x41. A single leftover character has only
    // 6 bits and is dropped.
    if (inGroup >= 2) {
        bits <<= 6 * (4 - inGroup);
        bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (inGroup == 3) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
    }
    // This relies on inGroup still counting the unfinished group. Only a text ending in "=" is
    // checked, so "QR" without padding decodes to 0x41. After a complete group, as in "QUJD=", the
    // sign is refused.
    if (!input.empty() && input.back() == '=' && !paddingIsValid(inGroup, lastValue)) {
        HXF_LOG_ERROR("Failed to decode!");
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> HXFEncodeBase16(HXFBytes data) {
    if (!data) {
        HXF_LOG_ERROR("Invalid parameter!");
        return std::nullopt;
    }
    std::string text;
    text.reserve(data->size() * 2);
    for (const std::uint8_t byte : *data) {
        text += kBase16Digits[byte >> 4];
        text += kBase16Digits[byte & 0x0F];
    }
    return text;
}

std::optional<orvo::Data> HXFDecodeBase16(HXFText text) {
    if (!text) {
        HXF_LOG_ERROR("Invalid parameter!");
        return std::nullopt;
    }
    orvo::Data bytes;
    bytes.reserve(text->size() / 2 + 1);
    bool highHalfPending = false;
    for (const char c : *text) {
        const int value = base16Value(c);
        if (value == kNotInAlphabet) {
            continue;
        }
        // The first digit of a pair appends a byte and the second completes it, so back() always
        // exists here. "A B" gives 0xAB, and an odd last digit stays as a high half: "ABC" gives
        // 0xAB, 0xC0.
        if (highHalfPending) {
            bytes.back() |= static_cast<std::uint8_t>(value);
        } else {
            bytes.push_back(static_cast<std::uint8_t>(value << 4));
        }
        highHalfPending = !highHalfPending;
    }
    return bytes;
}

std::optional<orvo::Data> HXFEncodeObscuredString(HXFText text, std::uint64_t minimumLength) {
    if (!text || !passvane::utf8::isValid(*text)) {
        HXF_LOG_ERROR("Failed to generate obscured string: the text has no UTF-8 form");
        return std::nullopt;
    }
    // A zero byte marks the end for the decoder, so text after a NUL could not be read back and is
    // left out.
    const std::string_view bytes = text->substr(0, text->find('\0'));
    const std::uint64_t size = std::max<std::uint64_t>(2 * bytes.size(), minimumLength);
    if (size > kLargestObscuredSize) {
        HXF_LOG_ERROR("Failed to generate obscured string: the size %llu is too large",
                      static_cast<unsigned long long>(size));
        return std::nullopt;
    }
    // The extra element takes the NUL that HXFMakeRandomString writes after the filler; it is not
    // copied into the result.
    std::vector<char> filler(size + 1);
    HXFMakeRandomString(filler.data(), size);
    orvo::Data obscured(filler.begin(), filler.begin() + static_cast<std::ptrdiff_t>(size));
    // "abc" with a minimum of 8 gives a, filler, b, filler, c, filler, 0, filler. With a minimum
    // of 0 the size is 6 and no zero is stored, so the reader must stop at the end of the data.
    for (std::uint64_t i = 0; i < size; i += 2) {
        obscured[i] = i / 2 < bytes.size() ? static_cast<std::uint8_t>(bytes[i / 2]) : 0;
    }
    return obscured;
}

std::optional<std::string> HXFDecodeObscuredString(HXFBytes data) {
    if (!data || data->size() <= 1) {
        return std::nullopt;
    }
    std::string text;
    // Each step needs a full pair, so an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < data->size() && (*data)[i] != 0; i += 2) {
        text += static_cast<char>((*data)[i]);
    }
    // Bytes that were never an obscured text can give malformed UTF-8, which is returned as none.
    if (!passvane::utf8::isValid(text)) {
        return std::nullopt;
    }
    return text;
}
