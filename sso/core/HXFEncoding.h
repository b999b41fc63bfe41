// Text encodings of byte buffers (Base64, Base16), filler characters and the obscured-string
// form that hides a text's length and position (foundation functions).
//
// Base64 is RFC 4648's standard alphabet with "=" padding and no line breaks. Its decoder reads
// the first N bytes of the text, N being the text's length in UTF-16 code units, skips every byte
// outside the alphabet ("=" included) wherever it stands, decodes groups of four characters into
// three bytes and keeps the completed bytes of a last partial group. Only the final byte read is
// checked for padding: when it is "=", the last group must hold two or three characters whose
// unused low bits are zero; otherwise the text is refused. Base16 is lower-case on output; the
// decoder takes digits in either case, skips other characters and gives an unpaired last digit a
// low half of 0.
//
// Filler characters are drawn from the 40 characters "." to "U" without ":" (";" twice as likely)
// using the process's secure random generator, which is never reseeded by the caller and may be
// used from several threads at once.
//
// Failures are none plus at most one ERROR-kind message ("Invalid parameter!", "Failed to
// encode!", "Failed to decode!", "Failed to generate obscured string..."). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "sso/core/HXFTypes.h"

// Writes count filler characters and a terminating zero byte: the buffer holds count + 1 bytes.
// A count of 0 writes nothing.
void HXFMakeRandomString(char* buffer, std::size_t count);

std::optional<std::string> HXFEncodeBase64(HXFBytes data);  // an empty buffer is refused
std::optional<orvo::Data> HXFDecodeBase64(HXFText text);    // empty text gives no bytes
std::optional<std::string> HXFEncodeBase16(HXFBytes data);
std::optional<orvo::Data> HXFDecodeBase16(HXFText text);

// A buffer of max(2 × L, minimumLength) bytes, L being the byte length of the text's UTF-8 form
// up to its first zero byte: the text's bytes at the even offsets, then zero bytes at the even
// offsets that remain, and filler characters at every odd offset. A text that is not UTF-8, or a
// size above 64 MiB, is refused with a message; nothing throws.
std::optional<orvo::Data> HXFEncodeObscuredString(HXFText text, std::uint64_t minimumLength);
// The bytes at the even offsets up to the first zero byte, as UTF-8 text; none without a message
// for fewer than 2 bytes or bytes that are not UTF-8.
std::optional<std::string> HXFDecodeObscuredString(HXFBytes data);
