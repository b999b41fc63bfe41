// QVKLoginManager: the app's login to the portal, one per process (made by the data manager with
// its portal API client; the data manager is its delegate).
//
// Logins: the automatic login sends the device token kept for the stored user of the last
// single-sign-on login ("LastSuccessfulLogin") to the portal; the interactive start-up and the
// background start-up run it at launch; the single-sign-on login sends the service ticket that
// the login screen was given and keeps the device token of the reply. A portal reply without a
// usable participant id (missing, null, or not a positive integer) is a failed login reported as
// "not a participant", and nothing is stored. Log-out clears the portal cookies and the device
// token. When a request fails with the portal's code 16 (QVKSessionDidBecomeInvalidNotification),
// the state falls to 0, a replay of the boxed request with its same blocks is queued and the
// automatic login runs again; a failed re-login ends in the delegate's log-out.
//
// Login state (QVKLoginState): 0 logged out, 1 logged in, 2 the background start-up failed.
// Post-login work given to runAfterLogin() runs at once (on the user-initiated global queue) while
// the state is not 0, else waits in a queue that is drained each time the state becomes 1 or 2;
// every task receives the state as read when it runs, and dispatched tasks run concurrently in no
// guaranteed order. A waiting task belongs to the participant whose session was in place when it
// was queued (none before the first login and after a log-out): a drain after a login of another
// participant drops it, so one participant's requests never run in another participant's session. A
// drain in state 2 runs every task (a replay then drops itself, since it runs only in state 1).
//
// Result flags (QVKLoginFlags, a bit set; the start-up and the single-sign-on completions): 1
// connection failure (start-up only), 2 outdated app version (portal code 28), 4 not a participant
// (code 10). Start-up options (QVKStartupOptions, a bit set): 4 the login screen is needed, 2 the
// accepted legal terms are older than the current ones.
//
// Threads: every member may be called from any thread; logOut() and the start-ups are called from
// the main queue. The automatic login and the post-login tasks run on the user-initiated global
// queue; completions run on the HTTP client's callback queue or on that global queue, never on
// the main queue. The delegate is called with no lock held. Errors travel to the completions as
// flags and errors; nothing here throws.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/dispatch/Mutex.h"
#include "platform/notify/Notification.h"
#include "platform/notify/ObserverToken.h"
#include "sync/QVKFenlowAPI.h"
#include "sync/QVKLoginManagerDelegate.h"

// Each value keeps its number (the numbers above, which logs show): static_cast<std::uint64_t>
// gives it, and a number converts back with QVKLoginFlags{n}.
enum class QVKLoginState : std::uint64_t {
    loggedOut = 0,
    loggedIn = 1,
    backgroundStartupFailed = 2,
};

// Result flags of the start-up and the single-sign-on login, a bit set.
enum class QVKLoginFlags : std::uint64_t {
    none = 0,
    connectionFailure = 1,  // start-up only
    outdatedVersion = 2,
    notAParticipant = 4,
};

// Options of the interactive start-up, a bit set.
enum class QVKStartupOptions : std::uint64_t {
    none = 0,
    legalTerms = 2,
    loginScreen = 4,
};

template <typename T>
concept QVKLoginBitSet = std::same_as<T, QVKLoginFlags> || std::same_as<T, QVKStartupOptions>;

template <QVKLoginBitSet T>
constexpr T operator|(T a, T b) {
    return T{static_cast<std::uint64_t>(a) | static_cast<std::uint64_t>(b)};
}
template <QVKLoginBitSet T>
constexpr T operator&(T a, T b) {
    return T{static_cast<std::uint64_t>(a) & static_cast<std::uint64_t>(b)};
}
template <QVKLoginBitSet T>
constexpr T operator~(T a) {
    return T{~static_cast<std::uint64_t>(a)};
}
template <QVKLoginBitSet T>
constexpr T& operator|=(T& a, T b) {
    return a = a | b;
}
template <QVKLoginBitSet T>
constexpr T& operator&=(T& a, T b) {
    return a = a & b;
}
// True when every bit of `bits` is set in `set`.
template <QVKLoginBitSet T>
constexpr bool has(T set, T bits) {
    return (set & bits) == bits;
}

class QVKLoginManager : public std::enable_shared_from_this<QVKLoginManager> {
public:
    using PostLoginTask = std::function<void(QVKLoginState loginState)>;
    using StartupCompletion = std::function<void(QVKLoginFlags flags, QVKStartupOptions options)>;
    using BackgroundStartupCompletion = std::function<void(bool success)>;
    using AutoLoginCompletion =
        std::function<void(bool success, const std::optional<orvo::Error>& error)>;
    using LoginCompletion = std::function<void(bool success, QVKLoginFlags flags)>;

    // State 0, nothing pending, an empty queue; observes QVKSessionDidBecomeInvalidNotification
    // from any sender on the process-wide centre until it is destroyed.
    static std::shared_ptr<QVKLoginManager> initWithAPI(std::shared_ptr<QVKFenlowAPI> api);

    QVKLoginManager(const QVKLoginManager&) = delete;
    QVKLoginManager& operator=(const QVKLoginManager&) = delete;

    // True while a start-up or re-login runs, and after an interactive start-up that needs the
    // login screen until the single-sign-on login ends.
    bool loginPending() const { return loginPending_; }
    QVKLoginState loginState() const { return loginState_; }
    const std::shared_ptr<QVKFenlowAPI>& api() const { return api_; }
    std::shared_ptr<QVKLoginManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QVKLoginManagerDelegate> delegate);

    void runAfterLogin(PostLoginTask task);
    // Work of one participant: it runs at once only in their session (or in state 2), else it
    // waits for their next login; a drain after another participant's login drops it. True when
    // it was dispatched at once, false when it waits.
    bool runAfterLoginOf(std::int64_t participantID, PostLoginTask task);
    // The automatic login, then the state, the queue and the (flags, options) of the outcome.
    void interactiveStartupWithCompletion(StartupCompletion completion);
    // The automatic login, then state 1 on success and 2 on failure, and a drain of the queue.
    void backgroundStartupWithCompletion(BackgroundStartupCompletion completion);
    // The automatic login alone: (true, none), (false, the portal's or transport error), or
    // (false, none) without a stored user name, user or device token. Changes no state.
    void autoLoginWithCompletion(AutoLoginCompletion completion);
    // The single-sign-on login with a service ticket; (true, 0) or (false, flags 0, 2, 4 or 6).
    void loginWithUsername(const std::string& username, const std::string& JXToken,
                           LoginCompletion completion);
    void sessionDidBecomeInvalid(const orvo::Notification& notification);
    // Clears the portal cookies and the current user's device token (every token without one),
    // then tells the delegate. Waiting tasks stay queued.
    void logOut();

    // The portal errors of an "HTTPErrorDomain" error hold one with code 28.
    static bool _errorIncludesOutdatedVersion(const orvo::Error& error);
    // The error is the app-domain error 10, or its portal errors hold one with code 10.
    static bool _errorIncludesNotAParticipant(const orvo::Error& error);

private:
    struct QueuedTask {
        PostLoginTask task;
        std::optional<std::int64_t> owner;  // the participant whose session it waits for
    };
    // The participant of a successful automatic login, or nothing with the failure's error.
    using AutomaticLoginResult = std::function<void(std::optional<std::int64_t> participantID,
                                                    std::optional<orvo::Error> error)>;

    explicit QVKLoginManager(std::shared_ptr<QVKFenlowAPI> api);

    void automaticLogin(AutomaticLoginResult done);
    void automaticLoginWithStoredUser(const AutomaticLoginResult& done);
    void finishSingleSignOn(const std::string& username, const std::string& deviceToken,
                            const std::optional<orvo::Value>& participantID,
                            const LoginCompletion& completion);
    void finishRelogin(std::optional<std::int64_t> participantID);

    // State 1 for the participant's session, then a drain of the queue for them.
    void becomeLoggedIn(std::int64_t participantID);
    void becomeBackgroundStartupFailed();
    void dispatchTask(PostLoginTask task);
    // Dispatches every waiting task that may run after a login of `participantID` (every one
    // when nobody logged in) and empties the queue.
    void _drainLoginTaskQueue(std::optional<std::int64_t> participantID);
    PostLoginTask replayTask(std::shared_ptr<QVKBoxedRequest> box);

    static QVKLoginFlags startupFlagsForError(const orvo::Error& error);
    static QVKLoginFlags loginFlagsForError(const orvo::Error& error);
    static bool isConnectionFailure(const orvo::Error& error);

    const std::shared_ptr<QVKFenlowAPI> api_;
    std::atomic<bool> loginPending_{false};
    std::atomic<QVKLoginState> loginState_{QVKLoginState::loggedOut};

    // Held for every change of loginState_ (read without it).
    orvo::Mutex loginStateLock_ ORVO_ACQUIRED_BEFORE(taskQueueLock_);
    std::optional<std::int64_t> sessionParticipant_ ORVO_GUARDED_BY(loginStateLock_);
    orvo::Mutex taskQueueLock_;
    std::vector<QueuedTask> postLoginTaskQueue_ ORVO_GUARDED_BY(taskQueueLock_);

    mutable orvo::Mutex delegateMutex_;
    std::weak_ptr<QVKLoginManagerDelegate> delegate_ ORVO_GUARDED_BY(delegateMutex_);
    orvo::ObserverToken sessionObserver_;
};
