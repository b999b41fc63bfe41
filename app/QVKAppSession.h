// QVKAppSession: the data manager's login manager for the screens whose files cannot include the
// data manager's header (it brings the attachment collector's picture type, which shares its
// name with the user-interface layer's image). Threads: any thread.
#pragma once

#include <memory>

#include "sync/QVKLoginManager.h"

class QVKAppSession {
public:
    QVKAppSession() = delete;

    static std::shared_ptr<QVKLoginManager> loginManager();
};
