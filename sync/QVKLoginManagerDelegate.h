// QVKLoginManagerDelegate: what the login manager tells the rest of the app about log-ins and
// log-outs (answered by the data manager, QVKData).
//
// The login manager calls both operations synchronously, with none of its locks held, on the
// thread it is running on (a user-initiated global queue, an HTTP session's queue or the main
// queue). A login whose participant could not be stored is a failed login. It holds its delegate
// weakly.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Result.h"

class QVKLoginManagerDelegate {
public:
    virtual ~QVKLoginManagerDelegate() = default;

    // After a successful automatic or single-sign-on login, before the login state becomes 1;
    // an error (the participant could not be stored) makes the login fail.
    virtual orvo::Status didLogInWithUsername(const std::string& username,
                                              std::int64_t participantID) = 0;
    // At the end of a log-out, and when the re-login after an expired session fails.
    virtual void didLogOut() = 0;
};
