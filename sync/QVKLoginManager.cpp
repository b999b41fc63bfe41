/*
 * Drives logins to the portal and holds back work until a login settles. Automatic login uses the
 * stored username and device token, a typed login trades its token for a new device token, and
 * both report success through becomeLoggedIn(), which sets the state and then drains the queued
 * tasks. When the session is reported invalid, the failed request is queued, an automatic login is
 * tried and the request is replayed if the same participant comes back. The state and its
 * participant share loginStateLock_, the queue has taskQueueLock_; where both are needed, the
 * state lock is taken first.
 */
#include "sync/QVKLoginManager.h"

#include <algorithm>
#include <utility>

#include "model/import/QVKJSON.h"
#include "model/support/MQVKConstants.h"
#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"
#include "platform/net/CookieStore.h"
#include "platform/net/UrlError.h"
#include "platform/notify/NotificationCenter.h"
#include "sync/QVKData.h"
#include "sync/QVKDeviceToken.h"
#include "sync/QVKPortalError.h"

namespace {

const std::shared_ptr<orvo::Queue>& loginQueue() {
    return orvo::Queue::global(orvo::QualityOfService::userInitiated);
}

// True when at least one of the portal entries carried by the error has this code, whatever its
// position; an error without entries gives false.
bool holdsPortalError(const orvo::Error& error, std::int64_t code) {
    const std::vector<orvo::Error> entries = QVKPortalErrorsOfError(error);
    return std::any_of(entries.begin(), entries.end(),
                       [code](const orvo::Error& entry) { return entry.code == code; });
}

// The portal's participant id as the store keeps it; nothing unless it is a positive integer
// (a number, or a text of one).
std::optional<std::int64_t> participantNumber(const std::optional<orvo::Value>& participantID) {
    // An absent id becomes 0 here, so the check below rejects it together with 0 and negative
    // numbers.
    const std::int64_t number =
        participantID ? QVKJSONIntegerValue(QVKJSONValueOrNil(&*participantID)) : 0;
    return number > 0 ? std::optional(number) : std::nullopt;
}

// The options that the accepted legal terms add; resets the privacy-notice suppression when
// they are older than the current ones.
QVKStartupOptions legalTermsOptions() {
    // With 3 agreed and 4 current, the privacy notice is allowed again and the terms are asked
    // for; with 4 and 4 nothing changes.
    const auto defaults = orvo::UserDefaults::standard();
    if (defaults->integer(kQVKAgreedLegalVersionKey) >= MQVKConstants::currentOrvoLegalVersion()) {
        return QVKStartupOptions::none;
    }
    (void)defaults->set(kQVKSuppressPrivacyNoticeKey, false);
    return QVKStartupOptions::legalTerms;
}

}  // namespace

// The observer is added after construction because its block needs a weak pointer, which exists
// only once a shared_ptr owns the manager. The manager holds the observer, so a strong capture in
// the block could keep the manager alive for good.
std::shared_ptr<QVKLoginManager> QVKLoginManager::initWithAPI(std::shared_ptr<QVKFenlowAPI> api) {
    std::shared_ptr<QVKLoginManager> manager(new QVKLoginManager(std::move(api)));
    std::weak_ptr<QVKLoginManager> weakManager = manager;
    manager->sessionObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKSessionDidBecomeInvalidNotification, nullptr, nullptr,
        [weakManager](const orvo::Notification& notification) {
            if (auto self = weakManager.lock()) {
                self->sessionDidBecomeInvalid(notification);
            }
        });
    return manager;
}

QVKLoginManager::QVKLoginManager(std::shared_ptr<QVKFenlowAPI> api) : api_(std::move(api)) {}

// Returns a strong pointer, so the delegate cannot go away while the caller uses it; null when
// none is set or it has already gone. The lock is released before the caller calls the delegate.
std::shared_ptr<QVKLoginManagerDelegate> QVKLoginManager::delegate() const {
    orvo::MutexLock guard(delegateMutex_);
    return delegate_.lock();
}

void QVKLoginManager::setDelegate(std::weak_ptr<QVKLoginManagerDelegate> delegate) {
    orvo::MutexLock guard(delegateMutex_);
    delegate_ = std::move(delegate);
}

// Runs the task soon unless the state is logged out; a failed background startup counts as settled
// too, so the task must look at the state it is given.
void QVKLoginManager::runAfterLogin(PostLoginTask task) {
    // Held until the task is queued: otherwise a login could change the state and drain the queue
    // between the check and the push, and the task would wait for the next login.
    orvo::MutexLock stateGuard(loginStateLock_);
    if (loginState_ != QVKLoginState::loggedOut) {
        dispatchTask(std::move(task));
        return;
    }
    orvo::MutexLock queueGuard(taskQueueLock_);
    // The owner is the participant of the session that was current, if there is one. It is empty
    // after logOut(), and such a task runs for whoever logs in next.
    postLoginTaskQueue_.push_back({std::move(task), sessionParticipant_});
}

// Returns true when the task was dispatched at once, false when it was queued for this
// participant. While participant 7 is logged in, a task for 9 is queued; a later login of 9 runs
// it, and a later login of 7 drops it.
bool QVKLoginManager::runAfterLoginOf(std::int64_t participantID, PostLoginTask task) {
    orvo::MutexLock stateGuard(loginStateLock_);
    if (loginState_ == QVKLoginState::backgroundStartupFailed ||
        (loginState_ == QVKLoginState::loggedIn && sessionParticipant_ == participantID)) {
        dispatchTask(std::move(task));
        return true;
    }
    orvo::MutexLock queueGuard(taskQueueLock_);
    postLoginTaskQueue_.push_back({std::move(task), participantID});
    return false;
}

void QVKLoginManager::dispatchTask(PostLoginTask task) {
    // The strong capture keeps the manager alive until the task has run. The state is read when
    // the task runs, not when it is dispatched, so the task may see a session that has ended in
    // the meantime.
    loginQueue()->async(
        [self = shared_from_this(), task = std::move(task)] { task(self->loginState()); });
}

// Empties the queue, dispatching each task unless both it and the login name a participant and the
// two differ. Without a participant nothing is dropped. Tasks only get enqueued on the login queue
// here, so the lock is not held for their work.
void QVKLoginManager::_drainLoginTaskQueue(std::optional<std::int64_t> participantID) {
    orvo::MutexLock queueGuard(taskQueueLock_);
    for (QueuedTask& queued : postLoginTaskQueue_) {
        if (participantID && queued.owner && *queued.owner != *participantID) {
            QVK_LOG_INFO("Dropped work queued in the session of participant %@", *queued.owner);
            continue;
        }
        dispatchTask(std::move(queued.task));
    }
    postLoginTaskQueue_.clear();
}

// The state changes before the drain, and its lock is released in between. A task arriving after
// the change is dispatched directly and one queued before it is found by the drain, so none is
// left behind.
void QVKLoginManager::becomeLoggedIn(std::int64_t participantID) {
    {
        orvo::MutexLock stateGuard(loginStateLock_);
        loginState_ = QVKLoginState::loggedIn;
        sessionParticipant_ = participantID;
    }
    _drainLoginTaskQueue(participantID);
}

// Releases the waiting tasks although nobody is logged in; they receive the failed state and
// decide for themselves whether to go on.
void QVKLoginManager::becomeBackgroundStartupFailed() {
    {
        orvo::MutexLock stateGuard(loginStateLock_);
        loginState_ = QVKLoginState::backgroundStartupFailed;
    }
    _drainLoginTaskQueue(std::nullopt);
}

// Only reports the result: unlike the startup methods, it neither changes the login state nor
// drains the queue.
void QVKLoginManager::autoLoginWithCompletion(AutoLoginCompletion completion) {
    automaticLogin([completion = std::move(completion)](std::optional<std::int64_t> participantID,
                                                        std::optional<orvo::Error> error) {
        if (completion) {
            completion(participantID.has_value(), error);
        }
    });
}

void QVKLoginManager::automaticLogin(AutomaticLoginResult done) {
    loginQueue()->async([self = shared_from_this(), done = std::move(done)] {
        self->automaticLoginWithStoredUser(done);
    });
}

// Reports one of three results: a participant for success, an error for a failed attempt, or
// neither when there was nothing to try because the username, the stored user or the device token
// is missing.
void QVKLoginManager::automaticLoginWithStoredUser(const AutomaticLoginResult& done) {
    const auto username = orvo::UserDefaults::standard()->string(kQVKLastSuccessfulLoginKey);
    if (!username) {
        done(std::nullopt, std::nullopt);
        return;
    }
    const auto data = QVKData::sharedInstance();
    const auto user = data->userForUsername(*username);
    if (!user) {
        done(std::nullopt, std::nullopt);
        return;
    }
    std::int64_t participantID = 0;
    std::string storedName;
    // The user's fields are read inside its context's block and copied into locals, so the later
    // network reply does not touch the stored object.
    data->privateQueueContext()->performAndWait([&] {
        participantID = user->ID();
        storedName = user->username().value_or("");
    });
    const auto token = QVKDeviceToken::fetchDeviceTokenForParticipantID(orvo::Value(participantID));
    if (!token) {
        done(std::nullopt, std::nullopt);
        return;
    }
    std::weak_ptr<QVKLoginManager> weakSelf = weak_from_this();
    api_->fenlowLoginWithDeviceToken(
        *token,
        [weakSelf, done, participantID, storedName] {
            auto self = weakSelf.lock();
            if (auto delegate = self ? self->delegate() : nullptr) {
                // A participant the delegate cannot store turns an accepted login into a failure,
                // so callers do not move to the logged-in state without the stored record.
                if (auto stored = delegate->didLogInWithUsername(storedName, participantID);
                    !stored) {
                    done(std::nullopt, stored.error());
                    return;
                }
            }
            done(participantID, std::nullopt);
        },
        [done](const orvo::Error& error) { done(std::nullopt, error); });
}

void QVKLoginManager::interactiveStartupWithCompletion(StartupCompletion completion) {
    loginPending_ = true;
    automaticLogin(
        [self = shared_from_this(), completion = std::move(completion)](
            std::optional<std::int64_t> participantID, std::optional<orvo::Error> error) {
            QVKLoginFlags flags = QVKLoginFlags::none;
            QVKStartupOptions options = QVKStartupOptions::none;
            if (participantID) {
                self->loginPending_ = false;
                self->becomeLoggedIn(*participantID);
            } else {
                flags = error ? startupFlagsForError(*error) : QVKLoginFlags::none;
                // Without a flag, loginPending_ stays true while the login screen is asked for;
                // the end of loginWithUsername() then clears it. A timeout, for example, gives
                // connectionFailure and ends the pending state here.
                if (flags != QVKLoginFlags::none) {
                    self->loginPending_ = false;
                }
                options = QVKStartupOptions::loginScreen;
            }
            // Added after success and failure alike, so the result may ask for the login screen
            // and the legal terms together.
            options |= legalTermsOptions();
            if (completion) {
                completion(flags, options);
            }
        });
}

// Shows no screen and passes on no reason: a missing token and a refused login both end in the
// failed state, which lets queued work proceed.
void QVKLoginManager::backgroundStartupWithCompletion(BackgroundStartupCompletion completion) {
    loginPending_ = true;
    automaticLogin([self = shared_from_this(), completion = std::move(completion)](
                       std::optional<std::int64_t> participantID, std::optional<orvo::Error>) {
        self->loginPending_ = false;
        if (participantID) {
            self->becomeLoggedIn(*participantID);
        } else {
            self->becomeBackgroundStartupFailed();
        }
        if (completion) {
            completion(participantID.has_value());
        }
    });
}

void QVKLoginManager::loginWithUsername(const std::string& username, const std::string& JXToken,
                                        LoginCompletion completion) {
    std::weak_ptr<QVKLoginManager> weakSelf = weak_from_this();
    api_->fenlowLoginWithJXCookie(
        JXToken,
        [weakSelf, username, completion](const std::string& deviceToken,
                                         const std::optional<orvo::Value>& participantID) {
            if (auto self = weakSelf.lock()) {
                self->finishSingleSignOn(username, deviceToken, participantID, completion);
            }
        },
        [weakSelf, completion](const orvo::Error& error) {
            if (auto self = weakSelf.lock()) {
                self->loginPending_ = false;
            }
            if (completion) {
                completion(false, loginFlagsForError(error));
            }
        });
}

void QVKLoginManager::finishSingleSignOn(const std::string& username,
                                         const std::string& deviceToken,
                                         const std::optional<orvo::Value>& participantID,
                                         const LoginCompletion& completion) {
    loginPending_ = false;
    const std::optional<std::int64_t> participant = participantNumber(participantID);
    if (!participant) {
        QVK_LOG_ERROR("The portal's login reply names no participant");
        if (completion) {
            completion(false, QVKLoginFlags::notAParticipant);
        }
        return;
    }
    // The participant is stored before the token and username are saved. If storing fails, neither
    // is written, so this login leaves nothing for a later automatic login to pick up.
    if (auto delegate = this->delegate()) {
        if (auto stored = delegate->didLogInWithUsername(username, *participant); !stored) {
            QVK_LOG_ERROR("The participant could not be stored: %@", stored.error());
            if (completion) {
                completion(false, QVKLoginFlags::none);
            }
            return;
        }
    }
    QVKDeviceToken::setDeviceToken(deviceToken, orvo::Value(*participant));
    (void)orvo::UserDefaults::standard()->set(kQVKLastSuccessfulLoginKey, username);
    // Comes after the token and username are saved, because it releases the queued tasks; the
    // caller's completion follows once they have been dispatched.
    becomeLoggedIn(*participant);
    if (completion) {
        completion(true, QVKLoginFlags::none);
    }
}

void QVKLoginManager::sessionDidBecomeInvalid(const orvo::Notification& notification) {
    {
        // Must precede runAfterLogin() below, which would otherwise send the replay straight back
        // into the invalid session. sessionParticipant_ is kept on purpose: it marks the replay as
        // this participant's, so a login of someone else drops it.
        orvo::MutexLock stateGuard(loginStateLock_);
        loginState_ = QVKLoginState::loggedOut;
    }
    if (notification.object) {
        // The cast is unchecked, so the notification's object must be a QVKBoxedRequest. Without
        // an object there is nothing to replay, but the new login is still tried.
        runAfterLogin(replayTask(std::static_pointer_cast<QVKBoxedRequest>(notification.object)));
    }
    loginPending_ = true;
    automaticLogin([self = shared_from_this()](std::optional<std::int64_t> participantID,
                                               std::optional<orvo::Error>) {
        self->finishRelogin(participantID);
    });
}

QVKLoginManager::PostLoginTask QVKLoginManager::replayTask(std::shared_ptr<QVKBoxedRequest> box) {
    std::weak_ptr<QVKLoginManager> weakSelf = weak_from_this();
    return [weakSelf, box = std::move(box)](QVKLoginState loginState) {
        auto self = weakSelf.lock();
        // Other states end the replay silently, without calling the request's blocks.
        if (!self || loginState != QVKLoginState::loggedIn) {
            return;
        }
        self->api_->httpClient()->dataForURLRequest(box->request(), box->successBlock(),
                                                    box->errorBlock());
    };
}

// Settles the attempt made after an invalid session. On failure the participant is forgotten and
// the delegate is told of the logout; the state is already logged out by then.
void QVKLoginManager::finishRelogin(std::optional<std::int64_t> participantID) {
    loginPending_ = false;
    if (participantID) {
        becomeLoggedIn(*participantID);
        return;
    }
    {
        orvo::MutexLock stateGuard(loginStateLock_);
        sessionParticipant_.reset();
    }
    if (auto delegate = this->delegate()) {
        delegate->didLogOut();
    }
}

void QVKLoginManager::logOut() {
    if (const auto portal = QVKSharedConstants::fenlowURL()) {
        orvo::net::CookieStore::shared()->deleteCookiesForUrl(*portal);
    }
    {
        orvo::MutexLock stateGuard(loginStateLock_);
        loginState_ = QVKLoginState::loggedOut;
        // Work queued from here on belongs to no participant, unlike after an invalid session,
        // where the owner is kept for the new login.
        sessionParticipant_.reset();
    }
    const auto data = QVKData::sharedInstance();
    // 0 stands for no current user; in that case the tokens of all participants are cleared, as
    // there is no single one to pick.
    std::int64_t participantID = 0;
    if (const auto user = data->currentUser()) {
        data->mainQueueContext()->performAndWait([&] { participantID = user->ID(); });
    }
    if (participantID != 0) {
        QVKDeviceToken::clearDeviceTokenForParticipantID(orvo::Value(participantID));
    } else {
        QVKDeviceToken::clearAllDeviceTokens();
    }
    if (auto delegate = this->delegate()) {
        delegate->didLogOut();
    }
}

bool QVKLoginManager::_errorIncludesOutdatedVersion(const orvo::Error& error) {
    return holdsPortalError(error, QVKPortalErrorVersionOutdated);
}

// The refusal comes in two forms: as an app-domain error that itself has the code, or as an entry
// among the portal errors of a failed reply.
bool QVKLoginManager::_errorIncludesNotAParticipant(const orvo::Error& error) {
    return (error.domain == QVKAppErrorDomain && error.code == QVKPortalErrorNotAParticipant) ||
           holdsPortalError(error, QVKPortalErrorNotAParticipant);
}

bool QVKLoginManager::isConnectionFailure(const orvo::Error& error) {
    using namespace orvo::net;
    // Codes mean something only within their domain, so an equal number from another domain, such
    // as an HTTP status, must not count as a connection failure.
    if (error.domain != kUrlErrorDomain) {
        return false;
    }
    switch (error.code) {
        case kUrlErrorNotConnectedToInternet:
        case kUrlErrorDnsLookupFailed:
        case kUrlErrorNetworkConnectionLost:
        case kUrlErrorCannotConnectToHost:
        case kUrlErrorCannotFindHost:
        case kUrlErrorTimedOut:
            return true;
        default:
            return false;
    }
}

// The flags are bits, so an error holding both entries sets both; an error with neither gives
// none, and the caller learns only that the login failed.
QVKLoginFlags QVKLoginManager::loginFlagsForError(const orvo::Error& error) {
    using enum QVKLoginFlags;
    return (_errorIncludesOutdatedVersion(error) ? outdatedVersion : none) |
           (_errorIncludesNotAParticipant(error) ? notAParticipant : none);
}

// Adds the connection check to the login flags. Only startup reports it; a failed
// loginWithUsername() caused by a lost connection gives no flag.
QVKLoginFlags QVKLoginManager::startupFlagsForError(const orvo::Error& error) {
    return (isConnectionFailure(error) ? QVKLoginFlags::connectionFailure : QVKLoginFlags::none) |
           loginFlagsForError(error);
}
