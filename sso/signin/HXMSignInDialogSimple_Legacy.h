// HXMSignInDialogSimple_Legacy: the simple sign-in dialog on an older system: the logo, the two
// fields and the button row at frames computed from the application frame's width, centred, and
// kept centred on resizing by their autoresizing masks (flexible side margins and bottom margin).
// Threads: main thread only.
#pragma once

#include "sso/signin/HXMSignInDialogSimple.h"

class HXMSignInDialogSimple_Legacy : public HXMSignInDialogSimple {
public:
    static constexpr unsigned kCentredMask =
        orvo::kFlexibleLeftMargin | orvo::kFlexibleRightMargin | orvo::kFlexibleBottomMargin;

protected:
    void loadView() override;
};
