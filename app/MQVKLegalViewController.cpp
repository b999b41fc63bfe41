#include "app/MQVKLegalViewController.h"

void MQVKLegalViewController::didTapAccept() {
    auto presenter = presentingViewController();
    if (!presenter) {
        return;
    }
    (void)presenter->dismiss(true, [presenter] {
        presenter->viewWillAppear(true);
        presenter->viewDidAppear(true);
    });
}
