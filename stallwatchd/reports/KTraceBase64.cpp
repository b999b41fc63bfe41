/*
 * Converts between raw bytes and base64 text. Encoding takes three bytes at a time; decoding
 * gathers four 6-bit values through a lookup table, dropping foreign characters, and counts the
 * padding to know how many bytes the last group yields. A malformed packet is logged with the
 * decoder's counters, while lack of room is reported by return code alone.
 */
#include "stallwatchd/reports/KTraceBase64.h"

#include <array>

#include "stallwatchd/reports/ReportLog.h"
#include "stallwatchd/reports/TolvaneErrorReport.h"

namespace stallwatch {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both markers lie above 63, so they can't be confused with a decoded value.
constexpr std::uint8_t kSkip = 255;
constexpr std::uint8_t kPad = 254;

std::array<std::uint8_t, 256> decodeMap() {
    std::array<std::uint8_t, 256> map{};
    map.fill(kSkip);
    for (std::uint8_t i = 0; i < 64; ++i) {
        map[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    map['='] = kPad;
    return map;
}

// Returns the error code so that a caller can log and leave in one statement.
int invalid(std::string message) {
    TolvaneErrorReport::logSafely(
        [message] { ReportLog::write(ReportLog::kError, "%s", message.c_str()); });
    return kBase64InvalidPacket;
}

}  // namespace

std::string ktraceBase64Encode(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // The bytes fill the group from the top and absent ones stay zero. The single byte 0x4D
        // gives 0x4D0000, whose first two 6-bit values are 19 and 16, so the text is "TQ==".
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < size) {
            group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        }
        if (i + 2 < size) {
            group |= bytes[i + 2];
        }
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < size ? kAlphabet[group & 63] : '=';
    }
    return text;
}

int ktraceBase64Decode(const char* in, std::size_t inSize, std::uint8_t* out,
                       std::size_t* outSize) {
    static const std::array<std::uint8_t, 256> map = decodeMap();
    // g is the number of bytes a group yields, lowered by each "=". It is not reset, so any
    // alphabet character after padding is refused, even in a new group.
    int g = 3;
    std::uint32_t t = 0;
    std::size_t y = 0;
    std::size_t z = 0;
    for (std::size_t x = 0; x < inSize; ++x) {
        std::uint8_t c = map[static_cast<unsigned char>(in[x])];
        if (c == kSkip) {
            continue;
        }
        if (c == kPad) {
            // Padding still shifts in six zero bits, which keeps the other bits in place: "TQ=="
            // rebuilds 0x4D0000 with g at 1, and only 0x4D is written.
            c = 0;
            if (--g < 0) {
                return invalid("g<0, x=" + std::to_string(x));
            }
        } else if (g != 3) {
            char message[160];
            std::snprintf(message, sizeof message,
                          "only allow = to be at the end, g=%d x=%lu, in[x]=%c c=%c, inlen=%lu", g,
                          static_cast<unsigned long>(x), in[x], kAlphabet[c],
                          static_cast<unsigned long>(inSize));
            return invalid(message);
        }
        t = (t << 6) | c;
        if (++y == 4) {
            if (z + static_cast<std::size_t>(g) > *outSize) {
                return kBase64BufferOverflow;
            }
            out[z++] = static_cast<std::uint8_t>(t >> 16);
            if (g > 1) {
                out[z++] = static_cast<std::uint8_t>(t >> 8);
            }
            if (g > 2) {
                out[z++] = static_cast<std::uint8_t>(t);
            }
            y = 0;
            t = 0;
        }
    }
    // Leftover characters mean a cut-off group; "TQ" alone ends here with y at 2. *outSize changes
    // only on success, though `out` may already hold earlier groups.
    if (y != 0) {
        char message[120];
        std::snprintf(message, sizeof message, "y=%lu, g=%d, z=%lu outlen=%lu",
                      static_cast<unsigned long>(y), g, static_cast<unsigned long>(z),
                      static_cast<unsigned long>(*outSize));
        return invalid(message);
    }
    *outSize = z;
    return 0;
}

}  // namespace stallwatch
