/*
 * Loads a URL and reports to a delegate on the run loops the connection is scheduled in. start()
 * chooses by scheme: a file is read at once, http and https go to the shared curl engine, and
 * other schemes fail. The resulting events go through enqueue(), which stores them and wakes the
 * loops; drain() then takes them out one at a time and deliver() calls the delegate. One mutex
 * guards the events, the scheduled pairs and the flags, and it is not held during a delegate call.
 * Scheduling may come before or after start().
 */
#include "platform/net/UrlConnection.h"

#include <algorithm>
#include <map>

#include "platform/core/Files.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Timer.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/UrlError.h"
#include "platform/net/detail/CurlEngine.h"

namespace orvo::net {

namespace {

constexpr Clock::Duration kDefaultTimeout = std::chrono::seconds(60);

// No configured path and an unreadable file both give an empty list.
std::vector<Certificate> extraAnchors() {
    const auto path = NetworkSettings::extraCertificateAuthority();
    if (!path) {
        return {};
    }
    const auto bytes = Files::read(*path);
    return bytes ? Certificate::fromPem(std::string(bytes->begin(), bytes->end()))
                 : std::vector<Certificate>();
}

std::optional<Trust> serverTrustOf(const std::vector<std::string>& pems) {
    std::vector<Certificate> chain;
    for (const auto& pem : pems) {
        // One PEM text may hold several certificates, so they are flattened into one chain in the
        // order given.
        for (auto& certificate : Certificate::fromPem(pem)) {
            chain.push_back(std::move(certificate));
        }
    }
    auto trust = Trust::make(std::move(chain));
    if (!trust) {
        return std::nullopt;
    }
    trust->setAnchorCertificates(extraAnchors());
    return std::move(trust).value();
}

}  // namespace

std::string UrlResponse::description() const {
    std::string text = "<UrlResponse " + url.absoluteString();
    if (statusCode) {
        text += " status " + std::to_string(*statusCode);
    }
    return text + ">";
}

std::string UrlResponse::localizedStringForStatusCode(int statusCode) {
    // Built on the first call and only read afterwards, so concurrent callers need no lock.
    static const std::map<int, const char*> texts = {
        {100, "continue"},
        {101, "switching protocols"},
        {200, "no error"},
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "needs proxy"},
        {307, "temporarily redirected"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "unacceptable"},
        {407, "proxy authentication required"},
        {408, "request timed out"},
        {409, "conflict"},
        {410, "no longer exists"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "request too large"},
        {414, "requested URL too long"},
        {415, "unsupported media type"},
        {416, "requested range not satisfiable"},
        {417, "expectation failed"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        {505, "unsupported version"},
    };
    if (const auto found = texts.find(statusCode); found != texts.end()) {
        return found->second;
    }
    // A code without an entry of its own gets the text of its class: 299 gives "success" and 418
    // gives "client error".
    if (statusCode >= 100 && statusCode < 200) {
        return "informational";
    }
    if (statusCode >= 200 && statusCode < 300) {
        return "success";
    }
    if (statusCode >= 300 && statusCode < 400) {
        return "redirected";
    }
    if (statusCode >= 400 && statusCode < 500) {
        return "client error";
    }
    return "server error";
}

std::shared_ptr<UrlConnection> UrlConnection::make(UrlRequest request, CachePolicy policy,
                                                   std::weak_ptr<UrlConnectionDelegate> delegate) {
    if (policy == CachePolicy::reloadIgnoringCacheData &&
        !request.headers.contains("Cache-Control")) {
        // Added to the connection's own copy of the request, and only when the caller has set no
        // such field.
        request.headers.emplace("Cache-Control", "no-cache");
    }
    return std::shared_ptr<UrlConnection>(
        new UrlConnection(std::move(request), std::move(delegate)));
}

UrlConnection::UrlConnection(UrlRequest request, std::weak_ptr<UrlConnectionDelegate> delegate)
    : request_(std::move(request)), delegate_(std::move(delegate)) {}

std::string UrlConnection::requestDescription() const {
    return "<UrlRequest " + request_.httpMethod + " " + request_.url.absoluteString() + ">";
}

void UrlConnection::scheduleInRunLoop(RunLoop& loop, const std::string& mode) {
    // The pair holds a bare pointer to the loop, so the loop must be unscheduled before it ends.
    const Pair pair{&loop, mode};
    MutexLock lock(mutex_);
    // Scheduling the same loop and mode again adds nothing, which leaves one wake for each pair
    // when events come in.
    if (std::find(pairs_.begin(), pairs_.end(), pair) != pairs_.end()) {
        return;
    }
    pairs_.push_back(pair);
    // Events may be waiting already if start() ran first, and this wake gets them delivered. With
    // none waiting, drain() finds the list empty and returns.
    wake(pair);
}

void UrlConnection::unscheduleFromRunLoop(RunLoop& loop, const std::string& mode) {
    MutexLock lock(mutex_);
    // A drain under way for this pair finishes its current delegate call and then stops, since it
    // looks the pair up again before each event. Events not yet taken stay in the list.
    std::erase(pairs_, Pair{&loop, mode});
}

void UrlConnection::start() {
    {
        MutexLock lock(mutex_);
        // A connection runs once: a second start() does nothing, nor does one after cancel().
        if (started_ || cancelled_) {
            return;
        }
        started_ = true;
        // The connection holds itself from here on, so the caller may drop its reference. The hold
        // ends when drain() takes the finish or failure event, or in cancel(); with no loop
        // scheduled, only cancel() ends it.
        selfWhileRunning_ = shared_from_this();
    }
    // The block above has released the lock, as enqueue() takes the same mutex.
    if (request_.url.scheme() == "file") {
        startFile();
    } else if (request_.url.scheme() == "http" || request_.url.scheme() == "https") {
        startTransfer();
    } else {
        enqueue({Event{
            Event::Kind::failure,
            {},
            {},
            {},
            urlError(kUrlErrorUnsupportedUrl, request_.url.absoluteString(), "unsupported URL")}});
    }
}

void UrlConnection::startFile() {
    // The read happens on the thread that called start(), but the delegate still hears of it from
    // a run loop.
    const auto bytes = Files::read(request_.url.path());
    if (!bytes) {
        enqueue({Event{Event::Kind::failure,
                       {},
                       {},
                       {},
                       urlError(kUrlErrorFileDoesNotExist, request_.url.absoluteString(),
                                "The requested file does not exist.")}});
        return;
    }
    std::vector<Event> events;
    // A file has no status code or headers, so both stay empty and description() leaves the status
    // out.
    events.push_back(Event{Event::Kind::response, {}, UrlResponse{request_.url, {}, {}}, {}, {}});
    // An empty file gives a response and a finish with no data event between them.
    if (!bytes->empty()) {
        events.push_back(Event{Event::Kind::data, {}, {}, *bytes, {}});
    }
    events.push_back(Event{Event::Kind::finish, {}, {}, {}, {}});
    enqueue(std::move(events));
}

void UrlConnection::startTransfer() {
    detail::Transfer transfer(request_.url);
    transfer.method = request_.httpMethod;
    transfer.headers = request_.headers;
    transfer.body = request_.body;
    transfer.idleTimeout = request_.timeoutInterval.value_or(kDefaultTimeout);
    const bool secure = request_.url.scheme() == "https";
    // The certificates serve only to build the trust for the challenge, which plain http does not
    // have.
    transfer.collectPeerCertificates = secure;
    // The callback holds no strong reference, so a connection cancelled and released in the
    // meantime can go away, and its late result is dropped.
    std::weak_ptr<UrlConnection> weak = shared_from_this();
    transfer.onComplete = [weak, secure](detail::TransferResult result) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        std::vector<Event> events;
        // A failed transfer gives this one event; no challenge or response goes before it.
        if (result.error) {
            events.push_back(Event{Event::Kind::failure, {}, {}, {}, std::move(result.error)});
            self->enqueue(std::move(events));
            return;
        }
        const auto& url = self->request_.url;
        if (secure) {
            ProtectionSpace space;
            space.host = url.host().value_or("");
            // 443 is the standard https port, used when the URL names none.
            space.port = url.port().value_or(443);
            space.protocol = "https";
            space.serverTrust = serverTrustOf(result.peerCertificatesPem);
            {
                // Set before the events are queued, so a delegate that calls
                // hasVerifiedServerTrust() from a callback sees this transfer's value.
                MutexLock lock(self->mutex_);
                self->verifiedServerTrust_ = space.serverTrust.has_value();
            }
            events.push_back(Event{Event::Kind::challenge, std::move(space), {}, {}, {}});
        }
        // Relies on the engine giving a response whenever it gives no error.
        UrlResponse response{url, result.response->statusCode, result.response->headers};
        events.push_back(Event{Event::Kind::response, {}, std::move(response), {}, {}});
        if (!result.body.empty()) {
            events.push_back(Event{Event::Kind::data, {}, {}, std::move(result.body), {}});
        }
        events.push_back(Event{Event::Kind::finish, {}, {}, {}, {}});
        // The whole reply is in by now, so its events are queued as one batch: the challenge for
        // https, the response, the body in one piece unless it is empty, and the finish.
        self->enqueue(std::move(events));
    };
    // The engine is called without the lock, because onComplete takes the same mutex.
    const auto id = detail::CurlEngine::shared().start(std::move(transfer));
    MutexLock lock(mutex_);
    transferId_ = id;
}

void UrlConnection::cancel() {
    std::optional<std::uint64_t> transfer;
    std::shared_ptr<UrlConnection> keep;
    {
        MutexLock lock(mutex_);
        // From here on enqueue() drops new events and drain() delivers no more; a delegate call
        // already under way runs to its end.
        cancelled_ = true;
        events_.clear();
        transfer = transferId_;
        // Moved out so that the self-reference is dropped after the lock is released. If it were
        // the last one, resetting it here would destroy the connection while its mutex is locked.
        keep = std::move(selfWhileRunning_);
    }
    if (transfer) {
        detail::CurlEngine::shared().cancel(*transfer);
    }
}

bool UrlConnection::hasVerifiedServerTrust() const {
    MutexLock lock(mutex_);
    return verifiedServerTrust_;
}

// The loops are woken under the lock: once unscheduleFromRunLoop() has returned, no wake of that
// loop is under way, so its owner may end the loop's thread (and with it the loop) at once.
void UrlConnection::enqueue(std::vector<Event> events) {
    MutexLock lock(mutex_);
    if (cancelled_) {
        return;
    }
    for (auto& event : events) {
        events_.push_back(std::move(event));
    }
    // Any of the loops may be the next to run in its mode, so all are woken, and the first to
    // drain takes the events. With no pair scheduled the events wait for scheduleInRunLoop().
    for (const auto& pair : pairs_) {
        wake(pair);
    }
}

// A one-shot timer of no delay in the pair's mode makes the loop drain the waiting events. The
// loop's own lock is taken inside ours; a loop never calls into a connection under its lock.
void UrlConnection::wake(const Pair& pair) {
    // A timer still waiting in a loop must not keep the connection alive, so it holds a weak
    // reference and does nothing if the connection is gone.
    std::weak_ptr<UrlConnection> weak = weak_from_this();
    auto timer = Timer::make(Clock::Duration::zero(), false, [weak, pair](Timer&) {
        if (auto self = weak.lock()) {
            self->drain(pair);
        }
    });
    pair.loop->addTimer(timer, pair.mode);
}

void UrlConnection::drain(const Pair& pair) {
    // The self-reference may be cleared below while mutex_ is still needed, so the call holds a
    // reference of its own.
    auto keep = shared_from_this();
    for (;;) {
        Event event;
        {
            MutexLock lock(mutex_);
            const bool scheduled = std::find(pairs_.begin(), pairs_.end(), pair) != pairs_.end();
            // Tested again before each event, since the delegate may cancel or unschedule the
            // connection during a call. delivering_ turns away a drain from another loop, or from
            // a nested run of this one, so delegate calls do not overlap and keep the order of the
            // list.
            if (cancelled_ || delivering_ || !scheduled || events_.empty()) {
                return;
            }
            event = std::move(events_.front());
            events_.erase(events_.begin());
            delivering_ = true;
            if (event.kind == Event::Kind::finish || event.kind == Event::Kind::failure) {
                selfWhileRunning_.reset();  // `keep` holds the connection for this call
            }
        }
        // Called without the lock, so the delegate may call cancel() or unscheduleFromRunLoop(),
        // which take it.
        deliver(event);
        MutexLock lock(mutex_);
        delivering_ = false;
    }
}

void UrlConnection::deliver(Event& event) {
    auto delegate = delegate_.lock();
    // With the delegate gone, events are still taken from the list and dropped, so the last one
    // still ends the connection's hold on itself.
    if (!delegate) {
        return;
    }
    // Each kind fills only its own field: space for a challenge, response for a response, error
    // for a failure. The dereferences below rest on that, so a new place that queues events must
    // fill the matching field.
    switch (event.kind) {
        case Event::Kind::challenge:
            if (delegate->canAuthenticateAgainstProtectionSpace(*this, *event.space)) {
                // A credential confirms the engine's check; none keeps the default check. Both
                // continue, since the check has passed by now.
                (void)delegate->credentialForAuthenticationChallenge(*this, *event.space);
            }
            break;
        case Event::Kind::response:
            delegate->didReceiveResponse(*this, *event.response);
            break;
        case Event::Kind::data:
            delegate->didReceiveData(*this, event.data);
            break;
        case Event::Kind::finish:
            delegate->didFinishLoading(*this);
            break;
        case Event::Kind::failure:
            delegate->didFailWithError(*this, *event.error);
            break;
    }
}

}  // namespace orvo::net
