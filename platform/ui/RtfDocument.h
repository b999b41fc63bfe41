// orvo::RtfDocument: the text of an RTF document, as a text view shows an attributed text read
// from one. A small reader for the documents an app ships (terms, notices): paragraphs (\par),
// line breaks (\line), tabs (\tab), escaped braces and backslashes, hexadecimal characters (\'hh,
// read in the Windows-1252 code page of \ansi documents), Unicode characters (\uN with the \ucN
// count of replacement characters skipped), non-breaking spaces and hyphens, dashes and quotes
// given by control word; the font, colour and style tables, document information, pictures and
// every ignorable destination (\*) are skipped; other control words only change formatting,
// which is dropped. Bytes outside control words are read as UTF-8; line ends in the file are no
// text, nor is anything after the document's closing brace.
//
// Errors (domain kRtfErrorDomain): a file that cannot be read, one larger than kMaximumSize, one
// that does not open with "{\rtf", braces that do not balance, groups nested deeper than
// kMaximumDepth. Stateless; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace orvo {

inline constexpr const char* kRtfErrorDomain = "OrvoRtfErrorDomain";

class RtfDocument {
public:
    enum ErrorCode : std::int64_t { kUnreadable = 1, kNotRtf = 2, kMalformed = 3, kTooLarge = 4 };
    static constexpr std::size_t kMaximumSize = 4 * 1024 * 1024;
    static constexpr std::size_t kMaximumDepth = 256;

    RtfDocument() = delete;

    [[nodiscard]] static Result<std::u16string> textOfFile(const std::filesystem::path& file);
    [[nodiscard]] static Result<std::u16string> textOf(std::string_view rtf);
};

}  // namespace orvo
