/*
 * Holds the test helpers that need the data manager: resetting it between tests, and waiting until
 * a project and its bug form are in the store.
 */
#include "app/tests/AppTestbed.h"

#include "model/entities/QVKProject.h"
#include "platform/net/CookieStore.h"
#include "sync/QVKData.h"
#include "sync/QVKNetworkActivityIndicator.h"

namespace apptest {

void resetData() {
    QVKData::resetSharedInstanceForTesting();
    // Without a portal address there are no portal cookies to name, so the store is left alone.
    if (const auto portal = QVKSharedConstants::fenlowURL()) {
        orvo::net::CookieStore::shared()->deleteCookiesForUrl(*portal);
    }
}

void dropActivityDelegate() {
    QVKNetworkActivityIndicator::setDelegate(nullptr);
}

bool LoggedInAppTest::awaitProjectDetails(std::int64_t project, std::int64_t form) {
    auto data = QVKData::sharedInstance();
    const auto stored = [&data](const char* entity, std::int64_t id) {
        // The empty block waits its turn on the private queue, so the fetch follows work queued
        // there earlier.
        data->privateQueueContext()->performAndWait([] {});
        return data->fetchEntity(entity, id) != nullptr;
    };
    if (!await([&] { return stored("Project", project) && !data->isRefreshingProjects(); })) {
        return false;
    }
    std::optional<bool> details;
    // Success and error both set the value and end the first wait; the form's arrival then decides
    // the result.
    data->refreshProjectDetailsForProject(
        std::dynamic_pointer_cast<QVKProject>(data->fetchEntity("Project", project)),
        [&details](const auto&, const auto& error) { details = !error; });
    return await([&] { return details.has_value(); }) &&
           await([&] { return stored("BugForm", form); });
}

}  // namespace apptest
