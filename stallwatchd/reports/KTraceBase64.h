// Base64 of the kernel trace images: the standard alphabet with "=" padding.
//
// ktraceBase64Encode() returns the text of `size` bytes. ktraceBase64Decode() decodes `in` into
// `out`, whose room is *outSize on entry and the decoded size on success: 0 on success, 6 when
// the output does not fit, 7 for invalid text ("=" before the end, too many "=", or a trailing
// incomplete group; the reason goes to the log). Characters outside the alphabet are skipped.
// Plain functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stallwatch {

inline constexpr int kBase64BufferOverflow = 6;
inline constexpr int kBase64InvalidPacket = 7;

std::string ktraceBase64Encode(const std::uint8_t* bytes, std::size_t size);
int ktraceBase64Decode(const char* in, std::size_t inSize, std::uint8_t* out, std::size_t* outSize);

}  // namespace stallwatch
