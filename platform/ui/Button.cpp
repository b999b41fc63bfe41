/*
 * Puts the quoted title, converted to UTF-8, ahead of the control's own facts.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Utf16.h"

namespace orvo {

void Button::describeFacts(std::vector<std::string>& facts) const {
    facts.push_back("\"" + toUtf8(title_) + "\"");
    Control::describeFacts(facts);
}

}  // namespace orvo
