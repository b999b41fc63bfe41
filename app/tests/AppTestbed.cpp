#include "app/tests/AppTestbed.h"

#include "platform/net/CookieStore.h"
#include "sync/QVKData.h"
#include "sync/QVKNetworkActivityIndicator.h"

namespace apptest {

void resetData() {
    QVKData::resetSharedInstanceForTesting();
    if (const auto portal = QVKSharedConstants::fenlowURL()) {
        orvo::net::CookieStore::shared()->deleteCookiesForUrl(*portal);
    }
}

void dropActivityDelegate() {
    QVKNetworkActivityIndicator::setDelegate(nullptr);
}

}  // namespace apptest
