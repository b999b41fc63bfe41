/*
 * Builds errors whose text is translated at creation, so an existing error keeps its wording; the
 * two functions differ only in the user-info key they fill.
 */
#include "sso/core/HXMErrors.h"

#include "sso/signin/HXMBaseLocale.h"

orvo::Error HXMErrorWithDescription(HXMErrorCode code, std::string_view englishText) {
    return orvo::Error{
        kPassvaneMobileErrorDomain,
        code,
        {{orvo::kLocalizedDescriptionKey, HXMBaseLocale::localizedString(englishText)}}};
}

orvo::Error HXMErrorWithFailureReason(HXMErrorCode code, std::string_view englishText) {
    return orvo::Error{
        kPassvaneMobileErrorDomain,
        code,
        {{kHXMLocalizedFailureReasonKey, HXMBaseLocale::localizedString(englishText)}}};
}
