/*
 * Sets only the account label's font and leaves the other styling hooks empty.
 */
#include "sso/signin/HXMSignInWidget_Legacy.h"

void HXMSignInWidget_Legacy::styleAccountLabel(orvo::Label& label) {
    label.setFont(orvo::Font::boldSystemFont(16));
}
