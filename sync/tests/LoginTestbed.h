// LoginTestbed: a fresh data manager (and with it the login manager) on a fresh device root, in
// the production environment, whose portal host is served by the local fake portal with the
// participants "tester" (42) and "other" (43). The portal's replies and the login's delegate
// work need the main queue, so every wait here runs the main run loop (the test's thread is the
// main thread) until its condition holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/support/QVKSharedConstants.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/CookieStore.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "sync/QVKData.h"
#include "sync/QVKLoginManager.h"
#include "sync/tests/StoredUsers.h"
#include "sync/tests/SyncTestbed.h"
#include "testing/servers/FakePortal.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/DeviceSandbox.h"

namespace logintest {

constexpr const char* kPortalHost = "marlowen.tolvane.com";
constexpr std::int64_t kTester = 42;
constexpr std::int64_t kOther = 43;

// Runs the main run loop until the predicate holds; a failure when it never does.
inline bool awaitOnMain(const std::function<bool()>& predicate) {
    const bool held = orvo::runMainUntil(predicate, synctest::kLimit);
    EXPECT_TRUE(held) << "the awaited condition never held";
    return held;
}

// A value that a block hands over from any thread; get() runs the main loop until it is there.
template <class T>
class Awaited {
public:
    void set(T value) const {
        orvo::MutexLock lock(state_->mutex);
        if (!state_->value) {
            state_->value = std::move(value);
        }
    }
    bool ready() const {
        orvo::MutexLock lock(state_->mutex);
        return state_->value.has_value();
    }
    std::optional<T> get() const {
        awaitOnMain([this] { return ready(); });
        orvo::MutexLock lock(state_->mutex);
        return state_->value;
    }

private:
    struct State {
        orvo::Mutex mutex;
        std::optional<T> value ORVO_GUARDED_BY(mutex);
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Events from any thread, in the order they happened.
class Events {
public:
    void add(std::string event) {
        orvo::MutexLock lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> list() const {
        orvo::MutexLock lock(mutex_);
        return events_;
    }
    bool contains(const std::string& event) const {
        const auto all = list();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    std::size_t countOf(const std::string& event) const {
        const auto all = list();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), event));
    }
    // Runs the main loop until the event has happened `count` times.
    void await(const std::string& event, std::size_t count = 1) const {
        awaitOnMain([&] { return countOf(event) >= count; });
    }

private:
    mutable orvo::Mutex mutex_;
    std::vector<std::string> events_;
};

class LoginTest : public ::testing::Test {
protected:
    LoginTest() {
        QVKSharedConstants::resetForTesting();
        clearPortalCookies();
        QVKData::resetSharedInstanceForTesting();
        portal_.addParticipant({kTester, "tester", 4200, {}});
        portal_.addParticipant({kOther, "other", 4300, {}});
        portalPort_ = portal_.start();
        routePortalTo(portalPort_);
    }
    ~LoginTest() override {
        QVKData::resetSharedInstanceForTesting();
        clearPortalCookies();
        QVKSharedConstants::resetForTesting();
    }

    static std::shared_ptr<QVKData> data() { return QVKData::sharedInstance(); }
    static std::shared_ptr<QVKLoginManager> manager() { return data()->loginManager(); }

    void routePortalTo(std::uint16_t port) { network_.route({{kPortalHost, port}}); }

    // The single-sign-on login with a fresh ticket of the user; (success, flags).
    std::pair<bool, QVKLoginFlags> logInWithTicket(const std::string& username) {
        Awaited<std::pair<bool, QVKLoginFlags>> result;
        manager()->loginWithUsername(username, portal_.issueTicket(username),
                                     [result](bool success, QVKLoginFlags flags) {
                                         result.set({success, flags});
                                     });
        return result.get().value_or(std::pair{false, QVKLoginFlags{99}});
    }

    // The interactive start-up's (flags, options).
    static std::pair<QVKLoginFlags, QVKStartupOptions> interactiveStartup() {
        Awaited<std::pair<QVKLoginFlags, QVKStartupOptions>> result;
        manager()->interactiveStartupWithCompletion(
            [result](QVKLoginFlags flags, QVKStartupOptions options) {
                result.set({flags, options});
            });
        return result.get().value_or(std::pair{QVKLoginFlags{99}, QVKStartupOptions{99}});
    }

    // A new launch of the app: a new data manager on the same device, no cookies.
    static void relaunch() {
        orvo::runMainUntilIdle();
        QVKData::resetSharedInstanceForTesting();
        clearPortalCookies();
    }

    // The participant ids and names of every stored User.
    static std::vector<std::pair<std::int64_t, std::string>> storedUsers() {
        return ::storedUsers(*data());
    }

    static void clearPortalCookies() {
        if (const auto portal = QVKSharedConstants::fenlowURL()) {
            orvo::net::CookieStore::shared()->deleteCookiesForUrl(*portal);
        }
    }

    DeviceSandbox sandbox_;
    synctest::AppBundle bundle_;
    orvo::testing::LocalNetwork network_;
    orvo::testing::FakePortal portal_{network_.authority(), {kPortalHost}};
    std::uint16_t portalPort_ = 0;
};

}  // namespace logintest
