/*
 * Builds one strict ICU format for each formatter and uses it in both directions, for printing and
 * for reading. Both constructors pass their format through configured(), which gives null when ICU
 * cannot set it up; string() and date() test for that null under the mutex and return an empty
 * result. date() does not rely on the parser alone: it prints the parsed date again and compares
 * the two texts.
 */
#include "platform/core/DateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>


#include "platform/core/Locale.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
}

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
        case DateFormatter::Style::None:
            return icu::DateFormat::kNone;
        case DateFormatter::Style::Short:
            return icu::DateFormat::kShort;
        case DateFormatter::Style::Medium:
            return icu::DateFormat::kMedium;
        case DateFormatter::Style::Long:
            return icu::DateFormat::kLong;
        case DateFormatter::Style::Full:
            return icu::DateFormat::kFull;
    }
    // Reached only by a value outside the enumerators, which an enum class can still hold.
    return icu::DateFormat::kNone;
}

// ICU reports an unknown pattern letter only when it formats; a probe finds it at once.
bool formatsCleanly(const icu::DateFormat& format) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // This overload takes a status; the shorter one used by string() and date() has no way to
    // report a failure.
    format.format(0.0, text, nullptr, status);
    return U_SUCCESS(status);
}

// Turns off every leniency of ICU's parser and sets the zone; drops a format ICU cannot set up.
std::unique_ptr<icu::DateFormat> configured(std::unique_ptr<icu::DateFormat> format,
                                            std::string_view timeZoneId) {
    if (!format) {
        return nullptr;
    }
    // One status serves the four attribute calls: a failure stays in it, so the single test at the
    // end covers them all.
    UErrorCode status = U_ZERO_ERROR;
    format->setLenient(false);
    format->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
    format->setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
    format->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    format->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
    // The format takes ownership of the zone. For an unknown identifier createTimeZone returns a
    // zone that behaves as GMT, not null.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(timeZoneId)));
    return U_SUCCESS(status) && formatsCleanly(*format) ? std::move(format) : nullptr;
}

}  // namespace

// Lives behind a pointer so that a formatter can move while its mutex stays in place. A moved-from
// formatter has no Impl and may only be assigned to or destroyed.
struct DateFormatter::Impl {
    Mutex mutex;
    std::unique_ptr<icu::DateFormat> format ORVO_GUARDED_BY(mutex);  // null when ICU refused it
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view localeId,
                             std::string_view timeZoneId)
    : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    // The locale identifier goes through a std::string because a string_view need not end in the
    // null that ICU expects.
    auto format = std::make_unique<icu::SimpleDateFormat>(
        unicode(pattern), icu::Locale(std::string(localeId).c_str()), status);
    if (U_SUCCESS(status)) {
        impl_->format = configured(std::move(format), timeZoneId);
    }
}

DateFormatter::DateFormatter(Style dateStyle, Style timeStyle) : impl_(std::make_unique<Impl>()) {
    icu::Locale locale(Locale::currentIdentifier().c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    impl_->format = configured(std::move(format), Locale::currentTimeZoneIdentifier());
}

DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

std::string DateFormatter::string(Date date) const {
    MutexLock lock(impl_->mutex);
    if (!impl_->format) {
        return {};
    }
    icu::UnicodeString text;
    // ICU counts in milliseconds, so Date(1.5) is passed as 1500.0.
    impl_->format->format(date.secondsSince1970() * 1000.0, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    icu::UnicodeString input = unicode(text);
    MutexLock lock(impl_->mutex);
    if (!impl_->format || input.isEmpty()) {
        return std::nullopt;
    }
    icu::ParsePosition position(0);
    // A failed parse returns 0, which is also the valid date 1970-01-01, so failure has to be read
    // from the position. A valid date followed by other text leaves the index short of the length.
    UDate parsed = impl_->format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    // Even strict, ICU skips white space before fields and a literal the text stops short of;
    // only a text that prints back unchanged is exact.
    icu::UnicodeString printed;
    impl_->format->format(parsed, printed);
    return printed == input ? std::optional(Date(parsed / 1000.0)) : std::nullopt;
}

}  // namespace orvo
