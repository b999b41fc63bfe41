/*
 * Fetches the login manager from the shared data manager at each call.
 */
#include "app/QVKAppSession.h"

#include "sync/QVKData.h"

std::shared_ptr<QVKLoginManager> QVKAppSession::loginManager() {
    return QVKData::sharedInstance()->loginManager();
}
