// HXMExternalPassvaneDelegate: what the host of the single-sign-on library answers: the result
// of each sign-in and ticket verification, the parent the dialog is shown on, and the optional
// shaping of the dialog. Every operation receives the HXMPassvane object first.
//
// Two operations are required. The optional ones have defaults that stand for "not
// implemented": the void ones do nothing, the questions answer none (std::nullopt or null), and
// the library then takes the default its flow names (animated YES, old token format NO, the
// simple dialog, ...). Threads: called on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Color.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "sso/core/HXMAuthenticationResponse.h"
#include "sso/core/HXMTicketVerificationResponse.h"

class HXMPassvane;

class HXMExternalPassvaneDelegate {
public:
    // A host button: a bar button item or a button (one of them, or neither).
    struct HostButton {
        std::shared_ptr<orvo::BarButtonItem> barButtonItem;
        std::shared_ptr<orvo::Button> button;
    };

    virtual ~HXMExternalPassvaneDelegate() = default;

    virtual void passvaneAuthenticationDidEndWithResponse(
        HXMPassvane& passvane, const std::shared_ptr<HXMAuthenticationResponse>& response) = 0;
    virtual std::shared_ptr<orvo::ViewController> passvaneParentViewController(
        HXMPassvane& passvane) = 0;

    virtual void passvaneWillShowSignInDialog(HXMPassvane&) {}
    virtual void passvaneDidShowSignInDialog(HXMPassvane&) {}
    virtual void passvaneWillHideSignInDialog(HXMPassvane&) {}
    virtual void passvaneDidHideSignInDialog(HXMPassvane&) {}
    virtual void passvaneSignInDialogWillBecomeEnabled(HXMPassvane&) {}
    virtual void passvaneSignInDialogDidBecomeEnabled(HXMPassvane&) {}
    virtual void passvaneSignInDialogWillBecomeDisabled(HXMPassvane&) {}
    virtual void passvaneSignInDialogDidBecomeDisabled(HXMPassvane&) {}
    virtual std::optional<bool> passvaneCanHideSignInDialog(HXMPassvane&) { return std::nullopt; }
    virtual std::optional<bool> passvaneSignInAnimated(HXMPassvane&) { return std::nullopt; }
    virtual std::optional<orvo::Color> passvaneStandardBackgroundColor(HXMPassvane&) {
        return std::nullopt;
    }
    virtual std::shared_ptr<orvo::Image> passvaneStandardLogoImage(HXMPassvane&) { return nullptr; }
    virtual std::optional<std::string> passvaneStandardLicenseText(HXMPassvane&) {
        return std::nullopt;
    }
    virtual std::optional<orvo::Color> passvaneStandardLicenseTextColor(HXMPassvane&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> passvaneStandardAccountNameFieldPlaceholder(HXMPassvane&) {
        return std::nullopt;
    }
    virtual std::optional<bool> passvaneUseCustomAppearance(HXMPassvane&) { return std::nullopt; }
    virtual std::optional<orvo::Point> passvaneWidgetPosition(HXMPassvane&) { return std::nullopt; }
    virtual std::optional<std::string> passvaneAccountLabel(HXMPassvane&) { return std::nullopt; }
    virtual std::optional<HostButton> passvaneSignInButton(HXMPassvane&) { return std::nullopt; }
    virtual std::optional<HostButton> passvaneCancelButton(HXMPassvane&) { return std::nullopt; }
    virtual std::optional<std::int64_t> passvanePasswordFieldsReturnKeyType(HXMPassvane&) {
        return std::nullopt;
    }
    virtual std::optional<bool> passvaneShouldAuthenticateOnUserInput(HXMPassvane&) {
        return std::nullopt;
    }

    // Outside the protocol proper, likewise optional.
    virtual void passvaneTicketVerificationDidEndWithResponse(
        HXMPassvane&, const std::shared_ptr<HXMTicketVerificationResponse>&) {}
    virtual std::optional<bool> shouldUseOldEncryptionFormat() { return std::nullopt; }
};
