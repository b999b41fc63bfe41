// orvo::LocalizationTable: one localisation table, a "<Table>.strings" file, as keys and values.
//
// The text is UTF-8 (a leading byte-order mark is skipped) made of entries `"key" = "value";`
// separated by white space, "/* ... */" comments and "//" line comments. Inside quotes the escapes
// \" \\ \n and \t stand for a quote, a backslash, a line feed and a tab; any other escape, a
// missing quote, "=" or ";" makes the whole table invalid, reported as an Error in
// kLocalizationTableErrorDomain with the line number in its description. A later entry replaces
// an earlier one with the same key.
//
// A table is an immutable value once made; it may be read from several threads at once.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace orvo {

inline constexpr const char* kLocalizationTableErrorDomain = "LocalizationTableErrorDomain";
inline constexpr int kLocalizationTableSyntaxError = 1;

class LocalizationTable {
public:
    static Result<LocalizationTable> parse(std::string_view text);
    // Read failures are kPosixErrorDomain errors.
    static Result<LocalizationTable> read(const std::filesystem::path& path);

    // Null when the key is absent.
    const std::string* find(std::string_view key) const;

private:
    std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace orvo
