// MQVKLegalViewController: the legal terms shown over the login flow at start-up. Its document,
// the requirement alert and the recorded version arrive with the preferences screens; here
// accepting closes the terms, and the screen below appears again. Main queue.
#pragma once

#include "platform/ui/ViewController.h"

class MQVKLegalViewController : public orvo::ViewController {
public:
    void didTapAccept();
};
