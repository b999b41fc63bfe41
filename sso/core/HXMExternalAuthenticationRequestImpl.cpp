/*
 * Stores an owned copy of the prompt; none clears it.
 */
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"

void HXMExternalAuthenticationRequestImpl::setAlertViewPrompt(HXFText prompt) {
    alertViewPrompt_.set(passvane::ownedText(prompt));
}
