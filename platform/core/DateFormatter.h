// orvo::DateFormatter: prints dates as text and reads them back, on ICU.
//
// A formatter is made either from a fixed pattern (ICU/Unicode date pattern syntax, e.g.
// "yyyy-MM-dd'T'HH:mm:ss'Z'") with a locale identifier and a time zone identifier, or from a date
// style and a time style with the current orvo::Locale and its time zone, read when the formatter
// is made. An unknown time zone identifier behaves as "UTC". A pattern that ICU rejects (an
// unknown pattern letter) is a programming fault; such a formatter prints "" and reads nothing.
//
// Reading is strict: lenient parsing is off, the whole text must be consumed, and the text must be
// exactly what printing the date read from it gives back. So leading or trailing text, missing
// fields, fields the pattern does not name (fractional seconds, offsets) and other spellings of a
// field ("2024-3-5" for "yyyy-MM-dd") are rejected with an empty result.
//
// Thread-safe: each formatter guards its ICU object with an internal mutex, so one formatter may be
// shared between threads. Formatters are movable, not copyable.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Date.h"

namespace orvo {

class DateFormatter {
public:
    enum class Style { None, Short, Medium, Long, Full };

    DateFormatter(std::string_view pattern, std::string_view localeId, std::string_view timeZoneId);
    DateFormatter(Style dateStyle, Style timeStyle);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    std::string string(Date date) const;
    std::optional<Date> date(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvo
