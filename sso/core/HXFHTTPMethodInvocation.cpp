/*
 * Runs an HTTP request over a connection driven by run loops and turns the connection's callbacks
 * into a result or an error for a weakly held delegate. invoke() makes the connection on first
 * use, attaches the run loops recorded so far and starts it. The response and data callbacks then
 * reset and fill the accumulator, didFinishLoading() hands it over, and failures meet in fail().
 * The synchronous form takes the same path with a helper as delegate, running the caller's loop
 * until the finished flag is set or the wait ends.
 */
#include "sso/core/HXFHTTPMethodInvocation.h"

#include <errno.h>
#include <pthread.h>

#include "platform/core/StringFormat.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/RecursiveMutexLock.h"
#include "platform/dispatch/RunLoop.h"
#include "sso/core/HXFLog.h"

namespace {

using orvo::net::UrlConnection;

// Seconds added to the request's own time-out: with a time-out of 10 the synchronous wait lasts up
// to 13, which leaves the connection room to report its time-out error first.
constexpr double kSynchronousGrace = 3.0;

// The caller picks the key because a refused status carries a user-readable description, while a
// connection that could not be made carries only debug text.
orvo::Error invocationError(std::int64_t code, const char* key, std::string text) {
    return orvo::Error{kHXFHTTPMethodInvocationErrorDomain, code, {{key, orvo::Value(text)}}};
}

orvo::Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<orvo::Clock::Duration>(std::chrono::duration<double>(value));
}

// Collects the outcome of a synchronous invocation.
class SynchronousHelper : public HXFHTTPMethodInvocationDelegate {
public:
    explicit SynchronousHelper(std::weak_ptr<HXFHTTPMethodInvocationAuthenticationHandler> handler)
        : handler_(std::move(handler)) {}

    std::optional<orvo::net::UrlCredential> httpMethodInvocationCredentialForProtectionSpace(
        HXFHTTPMethodInvocation& invocation, const orvo::net::ProtectionSpace& space) override {
        // The strong pointer keeps the handler alive during the call. Once its owner has let it
        // go, the answer is no credential.
        auto handler = handler_.lock();
        return handler
                   ? handler->httpMethodInvocationCredentialForProtectionSpace(invocation, space)
                   : std::nullopt;
    }
    void httpMethodInvocationDidFinishWithResult(HXFHTTPMethodInvocation&,
                                                 const std::optional<orvo::Data>& bytes) override {
        // Copied, because the reference points to a local of didFinishLoading() that is gone once
        // the callback returns.
        result = bytes;
    }
    void httpMethodInvocationDidFailWithError(HXFHTTPMethodInvocation&,
                                              const orvo::Error& failure) override {
        error = failure;
    }

    // Both stay empty until a callback arrives, so a wait that ends early yields neither an error
    // nor bytes.
    std::optional<orvo::Error> error;
    std::optional<orvo::Data> result;

private:
    std::weak_ptr<HXFHTTPMethodInvocationAuthenticationHandler> handler_;
};

}  // namespace

HXFHTTPMethodInvocation::HXFHTTPMethodInvocation(
    std::shared_ptr<HXFHTTPMethod> method, std::optional<orvo::Url> url, double timeout,
    std::weak_ptr<HXFHTTPMethodInvocationDelegate> delegate)
    : method_(std::move(method)),
      url_(std::move(url)),
      timeout_(timeout),
      delegate_(std::move(delegate)) {}

HXFHTTPMethodInvocation::~HXFHTTPMethodInvocation() {
    // There is no connection yet if invoke() was never called or could not make one.
    if (auto connection = internal_.connection()) {
        connection->cancel();
    }
}

std::shared_ptr<HXFHTTPMethodInvocation> HXFHTTPMethodInvocation::invocationWithMethod(
    std::shared_ptr<HXFHTTPMethod> method, std::optional<orvo::Url> url, double timeout,
    std::weak_ptr<HXFHTTPMethodInvocationDelegate> delegate, bool invokeImmediately) {
    auto invocation = std::make_shared<HXFHTTPMethodInvocation>(std::move(method), std::move(url),
                                                                timeout, std::move(delegate));
    if (invokeImmediately) {
        // The loop is recorded before invoke() so that the connection is attached to it before it
        // starts. Without a URL or method, invoke() reports the failure at once, so the delegate
        // can be called before the caller has received the pointer.
        invocation->scheduleInRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
        invocation->invoke();
    }
    return invocation;
}

// The method and URL are const and empty here, so calling invoke() on this object ends in the
// bad-status failure.
std::shared_ptr<HXFHTTPMethodInvocation> HXFHTTPMethodInvocation::invocation() {
    return std::make_shared<HXFHTTPMethodInvocation>(
        nullptr, std::nullopt, 0.0, std::weak_ptr<HXFHTTPMethodInvocationDelegate>());
}

std::shared_ptr<HXFHTTPMethodInvocationDelegate> HXFHTTPMethodInvocation::delegate() const {
    orvo::MutexLock lock(delegateMutex_);
    // Callers get a strong pointer and use it after the mutex is released, so a delegate may call
    // setDelegate() from inside a callback without deadlocking.
    return delegate_.lock();
}

void HXFHTTPMethodInvocation::setDelegate(std::weak_ptr<HXFHTTPMethodInvocationDelegate> d) {
    orvo::MutexLock lock(delegateMutex_);
    delegate_ = std::move(d);
}

bool HXFHTTPMethodInvocation::hasVerifiedServerTrust() const {
    const auto connection = internal_.connection();
    return connection && connection->hasVerifiedServerTrust();
}

// Called by invoke() with the invocation guard held. The request takes the method's name, fields
// and body as they are now; later changes to the method do not reach this connection.
orvo::Status HXFHTTPMethodInvocation::createConnection() {
    if (!url_ || !method_) {
        return invocationError(kHXFHTTPMethodInvocationErrorBadStatus, kHXFDebugDescriptionKey,
                               "Failed to create connection for the request " +
                                   (url_ ? url_->absoluteString() : std::string("(null)")));
    }
    orvo::net::UrlRequest request(*url_);
    request.httpMethod = method_->name();
    for (const auto& [name, value] : method_->headerFields().value_or(HXFHeaderFields{})) {
        request.headers.emplace(name, value);
    }
    request.body = method_->body();
    request.timeoutInterval = seconds(timeout_);
    // The invocation owns the connection, so it passes itself weakly to avoid an ownership cycle.
    // This needs an invocation already held by a shared_ptr; otherwise the weak pointer is empty.
    auto connection = UrlConnection::make(
        std::move(request), orvo::net::CachePolicy::reloadIgnoringCacheData, weak_from_this());
    HXF_LOG(kHXFLogKindInfo, "Begins to load the data for the URL request %@",
            connection->requestDescription());
    // Applies the loops recorded before the connection existed; scheduleInRunLoop() passes later
    // ones on directly.
    for (const auto& [mode, loop] : internal_.runLoops()) {
        connection->scheduleInRunLoop(*loop, mode);
    }
    internal_.setConnection(connection);
    return orvo::Status::success();
}

void HXFHTTPMethodInvocation::invoke() {
    orvo::Status created;
    {
        orvo::RecursiveMutexLock lock(internal_.invocationGuard());
        if (!internal_.connection()) {
            created = createConnection();
        }
        if (created.ok()) {
            // The state is reset before start(), so an event of the new run cannot have its
            // outcome overwritten by the reset.
            internal_.setIsFinished(false);
            internal_.setReceivedDataAccumulator(std::nullopt);
            isWaitingForResponse_ = true;
            HXF_LOG(kHXFLogKindDebug, "Method invocation is waiting for respone");
            internal_.connection()->start();
        }
    }
    // Reported after the guard is released, so the delegate does not run while this call holds it.
    if (!created.ok()) {
        fail(created.error());
    }
}

// Drops the partial body and makes no delegate call of its own; the finished flag keeps its value.
void HXFHTTPMethodInvocation::cancel() {
    HXF_LOG(kHXFLogKindDebug, "Method invoсation canceled. It is not waiting for response now");
    isWaitingForResponse_ = false;
    orvo::RecursiveMutexLock lock(internal_.invocationGuard());
    if (auto connection = internal_.connection()) {
        connection->cancel();
    }
    internal_.setReceivedDataAccumulator(std::nullopt);
}

void HXFHTTPMethodInvocation::scheduleInRunLoop(orvo::RunLoop& loop, const std::string& mode) {
    // Each access to the recorded loops is atomic by itself, but reading, changing and writing
    // them back is not. The guard joins the steps so that parallel calls do not lose each other's
    // entries.
    orvo::RecursiveMutexLock lock(internal_.schedulingGuard());
    auto loops = internal_.runLoops();
    // A bare pointer is stored, so the loop must outlive its entry.
    loops[mode] = &loop;
    internal_.setRunLoops(std::move(loops));
    if (auto connection = internal_.connection()) {
        connection->scheduleInRunLoop(loop, mode);
    }
}

void HXFHTTPMethodInvocation::unscheduleFromRunLoop(orvo::RunLoop& loop, const std::string& mode) {
    orvo::RecursiveMutexLock lock(internal_.schedulingGuard());
    auto loops = internal_.runLoops();
    loops.erase(mode);
    internal_.setRunLoops(std::move(loops));
    if (auto connection = internal_.connection()) {
        connection->unscheduleFromRunLoop(loop, mode);
    }
}

bool HXFHTTPMethodInvocation::canAuthenticateAgainstProtectionSpace(
    UrlConnection&, const orvo::net::ProtectionSpace& space) {
    auto keep = shared_from_this();
    auto current = delegate();
    // Asks for the credential only to learn whether there is one and then drops it, so the
    // delegate can be asked again for the same space when the challenge comes.
    return current && current->httpMethodInvocationCredentialForProtectionSpace(*this, space);
}

std::optional<orvo::net::UrlCredential>
HXFHTTPMethodInvocation::credentialForAuthenticationChallenge(
    UrlConnection&, const orvo::net::ProtectionSpace& space) {
    // The delegate may release the last outside reference during its call; this one keeps the
    // object alive until the method returns.
    auto keep = shared_from_this();
    auto current = delegate();
    return current ? current->httpMethodInvocationCredentialForProtectionSpace(*this, space)
                   : std::nullopt;
}

void HXFHTTPMethodInvocation::didReceiveResponse(UrlConnection& connection,
                                                 const orvo::net::UrlResponse& response) {
    HXF_LOG(kHXFLogKindInfo, "Conection did receive response: %@", response.description());
    // A new response starts a new body, so bytes gathered for an earlier one must not be joined to
    // it.
    internal_.setReceivedDataAccumulator(std::nullopt);
    // A response without a status code passes. With one, only 200 does: 204 or 206 is a failure
    // too.
    if (response.statusCode && *response.statusCode != 200) {
        // Nothing of this reply may follow its failure.
        connection.cancel();
        fail(invocationError(
            kHXFHTTPMethodInvocationErrorBadStatus, orvo::kLocalizedDescriptionKey,
            orvo::net::UrlResponse::localizedStringForStatusCode(*response.statusCode)));
    }
}

void HXFHTTPMethodInvocation::didReceiveData(UrlConnection&, const orvo::Data& data) {
    HXF_LOG(kHXFLogKindInfo, "Conection did receive data.");
    // The buffer comes into being with the first chunk, so a reply without data stays none instead
    // of becoming empty bytes. Chunks of 3 and 5 bytes give one body of 8.
    auto accumulated = internal_.receivedDataAccumulator().value_or(orvo::Data{});
    accumulated.insert(accumulated.end(), data.begin(), data.end());
    internal_.setReceivedDataAccumulator(std::move(accumulated));
}

void HXFHTTPMethodInvocation::didFinishLoading(UrlConnection&) {
    auto keep = shared_from_this();
    HXF_LOG(kHXFLogKindInfo, "Conection did finish loading.");
    HXF_LOG(kHXFLogKindDebug,
            "Conection did finish loading. Method invoсation is not waiting for response now");
    internal_.setIsFinished(true);
    isWaitingForResponse_ = false;
    // A local copy is handed out, so it stays valid if the delegate calls cancel(), which clears
    // the accumulator.
    const auto body = internal_.receivedDataAccumulator();
    if (auto current = delegate()) {
        current->httpMethodInvocationDidFinishWithResult(*this, body);
    }
    internal_.setReceivedDataAccumulator(std::nullopt);
}

void HXFHTTPMethodInvocation::didFailWithError(UrlConnection&, const orvo::Error& error) {
    fail(error);
}

// Common end for a connection that could not be made, a refused status and a transport error. The
// flags are set before the delegate is called, so it already sees the invocation as finished.
void HXFHTTPMethodInvocation::fail(orvo::Error error) {
    auto keep = shared_from_this();
    HXF_LOG(kHXFLogKindDebug,
            "Conection did fail. Method invoсation is not waiting for response now");
    internal_.setIsFinished(true);
    isWaitingForResponse_ = false;
    // Both domain and code must match, since the same number in another domain means something
    // else. The original error is stored inside the replacement before the variable is
    // overwritten.
    if (error.domain == orvo::kPosixErrorDomain && error.code == EINVAL) {
        orvo::Error replaced{
            kHXFHTTPMethodInvocationErrorDomain, kHXFHTTPMethodInvocationErrorInvalidArgument, {}};
        replaced.setUnderlyingError(error);
        error = std::move(replaced);
    }
    HXF_LOG(kHXFLogKindInfo, "Conection did fail with error: %@", error);
    if (auto current = delegate()) {
        current->httpMethodInvocationDidFailWithError(*this, error);
    }
}

orvo::Result<std::optional<orvo::Data>> HXFHTTPMethodInvocation::invokeHTTPMethodSynchronously(
    std::shared_ptr<HXFHTTPMethod> method, std::optional<orvo::Url> url,
    std::weak_ptr<HXFHTTPMethodInvocationAuthenticationHandler> handler, double timeout) {
    // The thread's pointer in the name gives simultaneous calls on different threads separate
    // modes. Sources registered only for other modes do not run during the wait.
    const std::string mode = orvo::formatString(
        "com.tolvane.orq.jx.passvane.HTTPMethodSynchronousInvocationRunLoopMode.%p",
        reinterpret_cast<const void*>(pthread_self()));
    // The invocation holds its delegate weakly, so this local pointer is what keeps the helper
    // alive.
    auto helper = std::make_shared<SynchronousHelper>(std::move(handler));
    auto invocation =
        invocationWithMethod(std::move(method), std::move(url), timeout, helper, false);
    auto& loop = orvo::RunLoop::current();
    // The wait is measured from the call, before the request can reach the server.
    const auto deadline = orvo::Clock::monotonic() + seconds(timeout + kSynchronousGrace);
    invocation->scheduleInRunLoop(loop, mode);
    invocation->invoke();
    // A failure inside invoke() has already set the flag, so a missing URL returns its error
    // without running the loop.
    while (!invocation->internal().isFinished()) {
        const auto left = deadline - orvo::Clock::monotonic();
        // The remaining time is worked out anew on each turn: with 13 seconds in all and 4 used, 9
        // are left. A passed deadline would give a negative value, which is raised to zero.
        const auto outcome = loop.runMode(mode, std::max(left, orvo::Clock::Duration::zero()));
        if (outcome == orvo::RunLoop::RunResult::timedOut) {
            HXF_LOG(kHXFLogKindDebug, "Synchronous invocation passed its deadline");
            break;
        }
        if (outcome == orvo::RunLoop::RunResult::stopped) {
            HXF_LOG(kHXFLogKindDebug, "Synchronous invocation's run loop was stopped");
            break;
        }
    }
    // After an early end the connection may still be active. Detaching the loop and the helper
    // keeps late events from changing the outcome read below.
    invocation->unscheduleFromRunLoop(loop, mode);
    invocation->setDelegate({});
    if (helper->error) {
        return *helper->error;
    }
    return helper->result;
}
