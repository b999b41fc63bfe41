// HXMSignInWidget_Legacy: the sign-in widget on an older system: the account label in the bold
// system font of size 16. Threads: main thread only.
#pragma once

#include "sso/signin/HXMSignInWidget.h"

class HXMSignInWidget_Legacy : public HXMSignInWidget {
protected:
    void styleAccountLabel(orvo::Label& label) override;
};
