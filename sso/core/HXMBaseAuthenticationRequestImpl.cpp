/*
 * Stores the text properties of a request, turning each borrowed view into an owned string so it
 * outlives the caller's buffer.
 */
#include "sso/core/HXMBaseAuthenticationRequestImpl.h"

void HXMBaseAuthenticationRequestImpl::setRealm(HXFText realm) {
    realm_.set(passvane::ownedText(realm));
}

void HXMBaseAuthenticationRequestImpl::setUserName(HXFText userName) {
    userName_.set(passvane::ownedText(userName));
}

void HXMBaseAuthenticationRequestImpl::setAppIDKey(HXFText appIDKey) {
    appIDKey_.set(passvane::ownedText(appIDKey));
}
