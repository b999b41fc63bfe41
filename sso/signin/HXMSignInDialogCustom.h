// HXMSignInDialogCustom: the sign-in form of a host that draws its own login screen. The dialog's
// view is its widget's table, laid into the parent's view at widgetPosition(); showing adds it
// there and hiding removes it (no modal presentation, so the dialog neither sets nor waits for
// the in-flight flag). The host may hand over its own sign-in and cancel controls (plain buttons
// or bar button items), which the dialog wires to its actions and enables only while signing in
// is possible.
//
// Wiring: a sign-in button gets onSignIn: (touch up inside), onSignInTouchDown: (touch down) and
// onSignInTouchUpOutside: (touch up outside) with the dialog as target; a sign-in bar button item
// onSignIn:; the cancel controls onSignInCancel:. Handing over the control already held changes
// nothing; a new one takes the actions over from the old one. The dialog holds the controls until
// it is destroyed, then leaves the plain buttons enabled and every control without its actions.
//
// Ownership: held by std::shared_ptr, like every dialog. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "sso/signin/HXMSignInDialog.h"

class HXMSignInDialogCustom : public HXMSignInDialog {
public:
    HXMSignInDialogCustom() = default;
    ~HXMSignInDialogCustom() override;

    static std::shared_ptr<HXMSignInDialogCustom> dialog() {
        return std::make_shared<HXMSignInDialogCustom>();
    }

    orvo::Point widgetPosition();
    void setWidgetPosition(orvo::Point position);
    std::string widgetAccountLabel();
    void setWidgetAccountLabel(std::string_view label);
    std::int64_t widgetPasswordReturnKeyType();
    void setWidgetPasswordReturnKeyType(std::int64_t type);

    const std::shared_ptr<orvo::Button>& signInButton() const { return signInButton_; }
    void setSignInButton(std::shared_ptr<orvo::Button> button);
    const std::shared_ptr<orvo::BarButtonItem>& signInBarButton() const { return signInBarButton_; }
    void setSignInBarButton(std::shared_ptr<orvo::BarButtonItem> item);
    const std::shared_ptr<orvo::Button>& cancelButton() const { return cancelButton_; }
    void setCancelButton(std::shared_ptr<orvo::Button> button);
    const std::shared_ptr<orvo::BarButtonItem>& cancelBarButton() const { return cancelBarButton_; }
    void setCancelBarButton(std::shared_ptr<orvo::BarButtonItem> item);

    bool shouldAuthenticateOnUserInput() override { return shouldAuthenticateOnUserInput_; }
    void setShouldAuthenticateOnUserInput(bool should) { shouldAuthenticateOnUserInput_ = should; }

    void showWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                      bool animated) override;
    void hideWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                      bool animated) override;

    void checkFields();
    bool shouldSignIn() override;
    void disableControls(bool disable) override;
    void onSignIn() override;

protected:
    void loadView() override;

private:
    enum class Role { signIn, cancel };

    bool replaceButton(std::shared_ptr<orvo::Button>& slot, std::shared_ptr<orvo::Button> button,
                       Role role);
    bool replaceBarButton(std::shared_ptr<orvo::BarButtonItem>& slot,
                          std::shared_ptr<orvo::BarButtonItem> item, Role role);
    void wire(orvo::Button& button, Role role);
    void unwire(orvo::Button& button, Role role);
    std::weak_ptr<HXMSignInDialogCustom> weakSelf();

    std::shared_ptr<orvo::Button> signInButton_;
    std::shared_ptr<orvo::BarButtonItem> signInBarButton_;
    std::shared_ptr<orvo::Button> cancelButton_;
    std::shared_ptr<orvo::BarButtonItem> cancelBarButton_;
    bool shouldAuthenticateOnUserInput_ = true;
    orvo::ObserverToken passwordChanges_;
    orvo::ObserverToken accountChanges_;
};
