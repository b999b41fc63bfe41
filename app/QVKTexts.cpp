/*
 * Keeps no state: one call asks the main bundle, the other converts text for labels.
 */
#include "app/QVKTexts.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Utf16.h"

std::string QVKTexts::localized(std::string_view key) {
    return orvo::Bundle::main()->localizedString(key, "");
}

std::u16string QVKTexts::utf16(std::string_view text) {
    return orvo::toUtf16(text);
}
