// HXMAlertView: the library's alert view: the platform's alert that also tells its
// hxmAlertViewDelegate (held weakly) before every change of its opacity. A change to the current
// opacity tells nothing. Held by std::shared_ptr; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "sso/signin/hxmAlertViewDelegateProtocol.h"

class HXMAlertView : public orvo::AlertView {
public:
    // An alert with a cancel button (index 0) and one further button (index 1).
    static std::shared_ptr<HXMAlertView> make(std::u16string title, std::u16string message,
                                              const std::shared_ptr<orvo::AlertViewDelegate>& d,
                                              std::u16string cancelTitle,
                                              std::u16string otherTitle);

    std::shared_ptr<hxmAlertViewDelegateProtocol> hxmAlertViewDelegate() const {
        return hxmAlertViewDelegate_.lock();
    }
    void setHxmAlertViewDelegate(const std::shared_ptr<hxmAlertViewDelegateProtocol>& delegate) {
        hxmAlertViewDelegate_ = delegate;
    }

    void setAlpha(double alpha) override;

private:
    std::weak_ptr<hxmAlertViewDelegateProtocol> hxmAlertViewDelegate_;
};
