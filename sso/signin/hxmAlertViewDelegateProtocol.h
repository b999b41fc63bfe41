// hxmAlertViewDelegateProtocol: what an HXMAlertView tells about its opacity: that it is about to
// become visible (any opacity but 0) or invisible (opacity 0). Main thread only.
#pragma once

class hxmAlertViewDelegateProtocol {
public:
    virtual ~hxmAlertViewDelegateProtocol() = default;

    virtual void hxmAlertViewWillBecomeVisible() = 0;
    virtual void hxmAlertViewWillBecomeInvisible() = 0;
};
