/*
 * Lays the dialog out by arithmetic in one pass: after the base class's loadView() has run, the
 * fields, the logo and the button row get computed frames and join the root view, and
 * finishBuilding() ends the work. The account field is made before the logo because the fallback
 * logo is centred in the space above it. The row's top adds up the same heights and spacings that
 * place the fields, so the two calculations must change together.
 */
#include "sso/signin/HXMSignInDialogSimple_Legacy.h"

#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

void HXMSignInDialogSimple_Legacy::loadView() {
    HXMSignInDialogSimple::loadView();
    auto& root = view();
    root->setBackgroundColor(backgroundColor().value_or(orvo::Color{1, 1, 1, 1}));
    const bool tablet = isTablet();
    const double width = orvo::Screen::main().applicationFrame().size.width;
    const double top = tablet ? 118 : 75;
    const double gap = tablet ? 20 : 15;
    const orvo::Size field = fieldSize();
    const orvo::Size button = buttonSize();
    const double spacing = verticalSpacing();
    const double fieldX = std::floor((width - field.width) / 2);

    auto account = makeField(orvo::Rect{{fieldX, top}, field}, false);
    auto password = makeField(orvo::Rect{{fieldX, top + field.height + spacing}, field}, true);
    setAccountNameField(account);
    setPasswordField(password);

    std::shared_ptr<orvo::ImageView> logoView;
    if (auto hostLogo = logo()) {
        logoView = std::make_shared<orvo::ImageView>(hostLogo);
        logoView->setFrame(orvo::Rect{{(width - hostLogo->size().width) / 2, 5}, hostLogo->size()});
    } else {
        logoView = std::make_shared<orvo::ImageView>(
            imageNamed(tablet ? "tolvane_Tessily.png" : "tolvane.png"));
        orvo::Size size = logoView->frame().size;
        logoView->setFrame(orvo::Rect{{std::floor((width - size.width) / 2),
                                       std::floor((account->frame().minY() - size.height) / 2)},
                                      size});
    }
    double rowWidth = 2 * button.width + gap;
    auto row = std::make_shared<orvo::View>(orvo::Rect::make(std::floor((width - rowWidth) / 2),
                                                             top + 2 * field.height + 2 * spacing,
                                                             rowWidth, button.height));
    // The button's frame is relative to the row, so its x is one button width plus the gap:
    // 78-point buttons with the 15-point gap give x = 93 in a row 171 points wide. Its y and size
    // stay as they were.
    orvo::Rect signInFrame = loginButton()->frame();
    signInFrame.origin.x = button.width + gap;
    loginButton()->setFrame(signInFrame);
    row->addSubview(cancelButton());
    row->addSubview(loginButton());
    for (const auto& element : {std::static_pointer_cast<orvo::View>(logoView),
                                std::static_pointer_cast<orvo::View>(account),
                                std::static_pointer_cast<orvo::View>(password), row}) {
        element->setAutoresizingMask(kCentredMask);
        root->addSubview(element);
    }
    cancelButton()->setAutoresizingMask(kCentredMask);
    loginButton()->setAutoresizingMask(kCentredMask);
    finishBuilding();
}
