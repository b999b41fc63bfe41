/*
 * Orders two names with an ICU collator kept per thread for the current locale. compare() fetches
 * that collator, compares the UTF-8 text directly and maps the result to a weak ordering. When
 * there is no collator or ICU reports an error, it falls back to plain byte order.
 */
#include "platform/core/detail/NaturalOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>
#include <string>

#include "platform/core/Locale.h"

namespace orvo {
namespace {

std::unique_ptr<icu::Collator> makeCollator(const std::string& localeId) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(localeId.c_str()), status));
    if (U_FAILURE(status) || !collator) {
        return nullptr;
    }
    collator->setStrength(icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

// The calling thread's collator for the current locale, made again when the locale changes.
const icu::Collator* collatorForCurrentLocale() {
    thread_local std::string localeId;
    thread_local std::unique_ptr<icu::Collator> collator;
    std::string current = Locale::currentIdentifier();
    // A failed creation leaves collator null, so the next call tries again. The pointer returned
    // stays owned by this thread and is replaced when the locale changes.
    if (!collator || current != localeId) {
        localeId = current;
        collator = makeCollator(current);
    }
    return collator.get();
}

std::weak_ordering ordering(int result) {
    return result < 0   ? std::weak_ordering::less
           : result > 0 ? std::weak_ordering::greater
                        : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering NaturalOrder::compare(std::string_view a, std::string_view b) {
    const icu::Collator* collator = collatorForCurrentLocale();
    if (!collator) {
        // Digits lose their numeric meaning here: "File 10" sorts before "File 2", because '1' is
        // below '2'.
        return ordering(a.compare(b));
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return U_SUCCESS(status) ? ordering(result) : ordering(a.compare(b));
}

}  // namespace orvo
