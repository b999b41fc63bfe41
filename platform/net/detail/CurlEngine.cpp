/*
 * A caller's thread puts a start or a cancellation in a queue under the mutex and wakes the
 * worker, which owns the curl handles and the table of running transfers. In each round the worker
 * takes the queues, lets curl move data, completes what curl reports as done, ends what has timed
 * out, and sleeps until the next deadline or wake-up. Each running transfer is an Active object
 * whose address curl holds and hands back to the read, seek, write, header and progress callbacks.
 * TLS connections take their trust store from one process-wide set of authorities instead of from
 * curl.
 */
#include "platform/net/detail/CurlEngine.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dispatch/MutexLock.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/UrlError.h"
#include "platform/net/detail/ConnectionAuthorities.h"

namespace orvo::net::detail {

namespace {

constexpr long kReceiveBufferSize = 512 * 1024;
constexpr long kUploadBufferSize = 2 * 1024 * 1024;  // curl's largest
// Upper limit of one sleep in run(); it is also the wait used when curl has no timer of its own.
constexpr int kLongestPollMilliseconds = 1000;

UrlErrorCode mappedCode(CURLcode code, long osErrno) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return kUrlErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
            return kUrlErrorCannotFindHost;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kUrlErrorDnsLookupFailed;
        case CURLE_COULDNT_CONNECT:
            // The OS error separates two cases that curl reports alike: ENETUNREACH means that
            // this machine has no route, while ECONNREFUSED means that the host was reached but
            // did not take the connection.
            return osErrno == ENETUNREACH || osErrno == ENETDOWN ? kUrlErrorNotConnectedToInternet
                                                                 : kUrlErrorCannotConnectToHost;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return kUrlErrorNetworkConnectionLost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return kUrlErrorSecureConnectionFailed;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return kUrlErrorBadServerResponse;
        case CURLE_URL_MALFORMAT:
            return kUrlErrorBadUrl;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kUrlErrorUnsupportedUrl;
        default:
            return kUrlErrorUnknown;
    }
}

bool isSetCookie(std::string_view name) {
    constexpr std::string_view kSetCookie = "Set-Cookie";
    // Two names are equal when neither sorts before the other, so "set-cookie" and "SET-COOKIE"
    // match as well.
    return !CaseInsensitiveLess{}(name, kSetCookie) && !CaseInsensitiveLess{}(kSetCookie, name);
}

Error cancelledError(const Url& url) {
    return urlError(kUrlErrorCancelled, url.absoluteString(), "cancelled");
}

// The authorities that curl reads for a connection by default, kept read (see
// ConnectionAuthorities.h); made on the first connection, after curl_global_init().
ConnectionAuthorities& connectionAuthorities() {
    static auto* const authorities = [] {
        // The probe handle makes no request; it is only asked which certificate file and folder
        // curl uses by default. Either may be null, which is passed on as nullopt. The strings are
        // copied before the probe is cleaned up.
        CURL* probe = curl_easy_init();
        const char* file = nullptr;
        const char* folder = nullptr;
        curl_easy_getinfo(probe, CURLINFO_CAINFO, &file);
        curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
        auto* made = new ConnectionAuthorities(
            file != nullptr ? std::optional<std::string>(file) : std::nullopt,
            folder != nullptr ? std::optional<std::string>(folder) : std::nullopt);
        curl_easy_cleanup(probe);
        return made;
    }();  // never freed: connections may still be made while the process exits
    return *authorities;
}

// Gives a new TLS connection its trust store: the default authorities and, when set, the extra
// certificate authority's certificates, with the verification flags curl chose for it.
CURLcode installAuthorities(CURL*, void* sslContext, void* extraAuthority) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    X509_STORE* store = connectionAuthorities().storeFor(
        *static_cast<const std::optional<std::string>*>(extraAuthority));
    // This code fails the handshake, and mappedCode() turns it into
    // kUrlErrorSecureConnectionFailed.
    if (store == nullptr) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    // The flags must be copied first: setting the new store releases the context's old one, and
    // the parameters read here belong to that old store. The context then owns the reference to
    // the new store and releases it when it is freed itself.
    X509_STORE_set1_param(store, X509_STORE_get0_param(SSL_CTX_get_cert_store(context)));
    SSL_CTX_set_cert_store(context, store);
    return CURLE_OK;
}

}  // namespace

// One running transfer with everything curl needs for it. curl keeps raw pointers to this object
// and to some of its fields, so it must not move once configured; that is why active_ holds it
// through a unique_ptr.
struct CurlEngine::Active {
    TransferId id = 0;
    Transfer transfer;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* connectTo = nullptr;
    // A field, not a local, because curl keeps its address and hands it to installAuthorities()
    // during the handshake, long after configure() has returned.
    std::optional<std::string> extraAuthority;
    int fd = -1;
    std::int64_t bodySize = 0;
    // Read position of a body in memory. A body from a file uses the position of its descriptor
    // instead.
    std::int64_t bodyOffset = 0;
    Clock::Duration started{};
    // Starts as the time of start(), so waiting for the first byte counts as idle time too.
    Clock::Duration lastActivity{};
    curl_off_t lastSent = 0;
    curl_off_t lastReceived = 0;
    HttpHeaders headers;
    // Set-Cookie values are also kept one by one, because the joined form in headers cannot be
    // split reliably: a cookie's Expires date contains a comma itself.
    std::vector<std::string> setCookieFields;
    Data received;
    bool bodyTooLarge = false;

    explicit Active(Transfer t) : transfer(std::move(t)) {}
    ~Active() {
        // The handle is still null when prepareBody() failed. It goes before the two lists, since
        // curl refers to them without copying them.
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headerList);
        curl_slist_free_all(connectTo);
        if (fd >= 0) {
            ::close(fd);
        }
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
        return static_cast<Active*>(self)->readBody(buffer, size * count);
    }
    static int onSeek(void* self, curl_off_t offset, int origin) {
        return static_cast<Active*>(self)->seekBody(offset, origin);
    }
    static size_t onWrite(char* data, size_t size, size_t count, void* self) {
        auto* active = static_cast<Active*>(self);
        // The subtraction cannot wrap, because received never grows past maxBodySize. With a limit
        // of 100 and 90 bytes held, a chunk of 10 is accepted and one of 11 is refused whole. The
        // flag lets result() tell this end from other write errors.
        if (size * count > active->transfer.maxBodySize - active->received.size()) {
            active->bodyTooLarge = true;
            return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
        }
        active->received.insert(active->received.end(), data, data + size * count);
        return size * count;
    }
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        static_cast<Active*>(self)->readHeaderLine(std::string_view(data, size * count));
        return size * count;
    }
    static int onProgress(void* self, curl_off_t, curl_off_t received, curl_off_t,
                          curl_off_t sent) {
        static_cast<Active*>(self)->progressed(received, sent);
        // Zero lets the transfer go on; another value would make curl abort it.
        return 0;
    }

    size_t readBody(char* buffer, size_t capacity) {
        if (fd >= 0) {
            const ssize_t n = ::read(fd, buffer, capacity);
            // A failed read aborts the transfer rather than looking like the end of the body,
            // which is what a return of 0 means to curl.
            return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
        }
        const auto& bytes = *transfer.body;
        // Gives out what is left at most: with 10 bytes in the body, an offset of 8 and room for
        // 4, it copies 2, and the next call returns 0.
        const size_t n = std::min(capacity, bytes.size() - static_cast<size_t>(bodyOffset));
        std::memcpy(buffer, bytes.data() + bodyOffset, n);
        bodyOffset += static_cast<std::int64_t>(n);
        return n;
    }

    // curl calls this to rewind the body when it has to send the request again, for example after
    // a reused connection turned out to be closed. An offset equal to bodySize is valid and means
    // that nothing is left to send.
    int seekBody(curl_off_t offset, int origin) {
        if (origin != SEEK_SET || offset < 0 || offset > bodySize) {
            return CURL_SEEKFUNC_CANTSEEK;
        }
        if (fd >= 0) {
            return ::lseek(fd, offset, SEEK_SET) < 0 ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
        }
        bodyOffset = offset;
        return CURL_SEEKFUNC_OK;
    }

    // A status line starts a new reply (after an interim one such as "100 Continue").
    void readHeaderLine(std::string_view line) {
        // curl passes each line with its line ending. The blank line that closes the header block
        // becomes empty here and is dropped below for lack of a colon.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with("HTTP/")) {
            headers.clear();
            setCookieFields.clear();
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        std::string name(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        if (isSetCookie(name)) {
            setCookieFields.emplace_back(value);
        }
        // emplace() leaves an existing field untouched, so a repeated one is joined to it: "Vary:
        // A" followed by "Vary: B" is stored as "A, B".
        auto [it, inserted] = headers.emplace(name, value);
        if (!inserted) {
            it->second += ", " + std::string(value);
        }
    }

    void progressed(curl_off_t receivedNow, curl_off_t sentNow) {
        // curl reports progress at intervals even when nothing has moved. Counting those calls as
        // activity would keep a stalled transfer from reaching its idle time-out.
        if (receivedNow == lastReceived && sentNow == lastSent) {
            return;
        }
        lastActivity = Clock::monotonic();
        lastReceived = receivedNow;
        if (sentNow != lastSent) {
            lastSent = sentNow;
            if (transfer.onSendProgress) {
                transfer.onSendProgress(sentNow, bodySize);
            }
        }
    }

    // Finds the size that configureMethod() announces, so it has to run before it. When both a
    // file and bytes are set, the file is used. If opening fails, the error is returned and the
    // destructor closes whatever was opened.
    std::optional<Error> prepareBody() {
        if (transfer.bodyFile) {
            fd = ::open(transfer.bodyFile->c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (fd < 0 || ::fstat(fd, &info) != 0) {
                return urlError(kUrlErrorFileDoesNotExist, transfer.url.absoluteString(),
                                "The file to send could not be opened: " + *transfer.bodyFile +
                                    " (" + std::strerror(errno) + ")");
            }
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            bodySize = info.st_size;
        } else if (transfer.body) {
            bodySize = static_cast<std::int64_t>(transfer.body->size());
        }
        return std::nullopt;
    }

    void configureMethod() {
        // POST, PUT and PATCH always send a body, an empty one ("Content-Length: 0") included,
        // so that the server does not wait for one.
        const bool hasBody = transfer.body || transfer.bodyFile || transfer.method == "POST" ||
                             transfer.method == "PUT" || transfer.method == "PATCH";
        if (hasBody) {
            // CURLOPT_POST makes curl send a body taken from onRead(); for other methods
            // CURLOPT_CUSTOMREQUEST below changes just the word in the request line. A PUT is thus
            // sent as a POST that says "PUT".
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Active::onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Active::onSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
            if (transfer.method != "POST") {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer.method.c_str());
            }
        } else if (transfer.method == "HEAD") {
            // Setting the method name alone would leave curl waiting for the body that a HEAD
            // reply announces but does not carry.
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (transfer.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer.method.c_str());
        }
    }

    void configureHeaders() {
        for (const auto& [name, value] : transfer.headers) {
            // "Name;" sends a field with an empty value; "Name:" would remove it.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            // The list copies the text, so the temporary line may go. The list itself is not
            // copied by CURLOPT_HTTPHEADER and must live as long as the handle.
            headerList = curl_slist_append(headerList, line.c_str());
        }
        // No "Expect: 100-continue" round trip, and no form content type of curl's own.
        headerList = curl_slist_append(headerList, "Expect:");
        if (!transfer.headers.contains("Content-Type")) {
            headerList = curl_slist_append(headerList, "Content-Type:");
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    }

    // Sends the connection of a mapped host to another address while the URL stays as it is, so
    // the Host field and the name checked in the certificate are still those of the URL. Without a
    // host or a matching entry nothing changes.
    void configureRouting() {
        const auto host = transfer.url.host();
        if (!host) {
            return;
        }
        std::string lowered = *host;
        // The lookup uses the lower-case name. The lambda takes an unsigned char because
        // std::tolower is undefined for negative values.
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto map = NetworkSettings::hostMap();
        if (const auto it = map.find(lowered); it != map.end()) {
            const std::string rule =
                lowered + "::" + it->second.address + ":" + std::to_string(it->second.port);
            connectTo = curl_slist_append(connectTo, rule.c_str());
            curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
            // A proxy from the environment would otherwise stand between this transfer and the
            // mapped address.
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
            // A mapped host neither stores nor resumes TLS sessions, so sessions are not mixed
            // between the mapped address and the host's usual one.
            curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        }
    }

    // curl reads no authority file itself: installAuthorities() gives the connection a store made
    // from the files read once, the same files curl would read.
    void configureAuthorities() {
        extraAuthority = NetworkSettings::extraCertificateAuthority();
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);  // no store kept by curl beside ours
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &installAuthorities);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &extraAuthority);
    }

    // Builds the easy handle from the transfer. The body comes first, since its size is needed
    // later and a missing file can then be reported before a handle exists. After an error the
    // object is only fit to be destroyed.
    std::optional<Error> configure() {
        if (auto error = prepareBody()) {
            return error;
        }
        easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, transfer.url.absoluteString().c_str());
        // Lets readMessages() get from a finished easy handle back to this object.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        // Keeps curl from using signals for its time-outs, which would be unsuitable in a process
        // with several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Other schemes fail with CURLE_UNSUPPORTED_PROTOCOL, which becomes
        // kUrlErrorUnsupportedUrl.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Active::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Active::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        // Progress calls are off by default. Without them lastActivity would stay at the start
        // time, and a busy transfer would be ended as idle.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Active::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        configureMethod();
        configureHeaders();
        configureRouting();
        configureAuthorities();
        if (transfer.collectPeerCertificates) {
            curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
        return std::nullopt;
    }

    // The result of a transfer that the engine ends itself (cancelled, timed out).
    TransferResult interrupted(Error error) const {
        TransferResult result;
        // The count from the last progress call. Header fields and body bytes that have already
        // arrived are not handed over.
        result.bytesSent = lastSent;
        result.bytesExpectedToSend = bodySize;
        result.error = std::move(error);
        return result;
    }

    TransferResult result(CURLcode code) {
        TransferResult result;
        result.bytesSent = lastSent;
        result.bytesExpectedToSend = bodySize;
        // Checked before the code, because curl reports the refused chunk as a write error, which
        // mappedCode() would turn into kUrlErrorUnknown.
        if (bodyTooLarge) {
            result.error =
                urlError(kUrlErrorDataLengthExceedsMaximum, transfer.url.absoluteString(),
                         "The reply's body is larger than " + std::to_string(transfer.maxBodySize) +
                             " bytes.");
            return result;
        }
        if (code != CURLE_OK) {
            long osErrno = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
            result.error = urlError(mappedCode(code, osErrno), transfer.url.absoluteString(),
                                    curl_easy_strerror(code));
            return result;
        }
        // HTTP failures count as replies: a 404 arrives here with CURLE_OK and is returned as a
        // response without an error.
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t uploaded = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        // curl's final count replaces the one from the last progress call, which may lag behind.
        result.bytesSent = uploaded;
        result.response.emplace(transfer.url);
        result.response->statusCode = static_cast<int>(status);
        // Headers, body and cookies are moved out, so this method can be used once per transfer.
        result.response->headers = std::move(headers);
        result.body = std::move(received);
        result.setCookieFields = std::move(setCookieFields);
        if (transfer.collectPeerCertificates) {
            result.peerCertificatesPem = peerCertificates();
        }
        return result;
    }

    std::vector<std::string> peerCertificates() const {
        std::vector<std::string> certificates;
        curl_certinfo* info = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr) {
            return certificates;
        }
        constexpr std::string_view kCertField = "Cert:";
        for (int i = 0; i < info->num_of_certs; ++i) {
            for (curl_slist* field = info->certinfo[i]; field != nullptr; field = field->next) {
                // Each certificate is a list of "name:value" strings, of which only the PEM text
                // is kept: "Cert:-----BEGIN..." loses its first five characters.
                if (std::string_view(field->data).starts_with(kCertField)) {
                    certificates.emplace_back(field->data + kCertField.size());
                }
            }
        }
        return certificates;
    }
};

CurlEngine& CurlEngine::shared() {
    // Never destroyed: the worker thread may still run while the process exits.
    static CurlEngine* engine = new CurlEngine;
    return *engine;
}

CurlEngine::CurlEngine() {
    // Has to come before the first curl handle and before another thread uses curl.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // Under the virtual clock, time-outs become due only when the clock moves.
    Clock::addListener([multi = multi_] { curl_multi_wakeup(multi); });
    // The worker uses multi_ at once, so it starts after the handle has been made.
    worker_ = std::thread([this] { run(); });
    // Exit handlers run in reverse order of registration. Registered after curl_global_init(),
    // this one stops the worker before handlers that the initialisation registered.
    std::atexit([] { shared().stopForExit(); });
}

void CurlEngine::stopForExit() {
    // Set before the wake-up, so that the worker sees it when its poll returns. A thread cannot
    // join itself, hence the check below for an exit() called from a callback on the worker.
    exiting_ = true;
    curl_multi_wakeup(multi_);
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
        worker_.join();
    }
}

CurlEngine::TransferId CurlEngine::start(Transfer transfer) {
    TransferId id = 0;
    {
        MutexLock lock(mutex_);
        id = nextId_++;
        // The time is taken here and not when the worker picks the transfer up, so waiting in the
        // queue counts towards both time-outs.
        pending_.push_back(Pending{id, Clock::monotonic(), std::move(transfer)});
    }
    // A wake-up sent while the worker is not polling makes its next poll return at once, so a
    // command queued in between is not left waiting.
    curl_multi_wakeup(multi_);
    return id;
}

// Only queues the request; the completion comes later from the worker. An identifier that is
// unknown or already completed finds no entry in takeCommands() and has no effect.
void CurlEngine::cancel(TransferId id) {
    {
        MutexLock lock(mutex_);
        cancelled_.push_back(id);
    }
    curl_multi_wakeup(multi_);
}

void CurlEngine::run() {
    while (!exiting_) {
        takeCommands();
        int running = 0;
        curl_multi_perform(multi_, &running);
        readMessages();
        expireTimedOut();
        curl_multi_poll(multi_, nullptr, 0, pollTimeoutMilliseconds(), nullptr);
    }
}

void CurlEngine::takeCommands() {
    std::deque<Pending> added;
    std::vector<TransferId> cancelled;
    {
        // Both queues are taken under one lock. As start() queues a transfer before returning its
        // identifier, a cancellation is never seen ahead of its start. The callbacks run after the
        // lock is released and may therefore call start() or cancel().
        MutexLock lock(mutex_);
        added.swap(pending_);
        cancelled.swap(cancelled_);
    }
    for (auto& pending : added) {
        const bool cancelledBeforeStart =
            std::find(cancelled.begin(), cancelled.end(), pending.id) != cancelled.end();
        if (cancelledBeforeStart) {
            TransferResult result;
            result.error = cancelledError(pending.transfer.url);
            pending.transfer.onComplete(std::move(result));
        } else {
            add(std::move(pending));
        }
    }
    // Transfers cancelled before their start were completed above and never entered active_, so
    // they are not completed twice; nor is one whose identifier was queued twice.
    for (const TransferId id : cancelled) {
        if (auto it = active_.find(id); it != active_.end()) {
            finish(it, it->second->interrupted(cancelledError(it->second->transfer.url)));
        }
    }
}

void CurlEngine::add(Pending pending) {
    auto active = std::make_unique<Active>(std::move(pending.transfer));
    active->id = pending.id;
    active->started = pending.started;
    active->lastActivity = pending.started;
    // A transfer that cannot be configured completes here and does not reach curl or active_.
    if (auto error = active->configure()) {
        TransferResult result;
        result.error = std::move(error);
        active->transfer.onComplete(std::move(result));
        return;
    }
    curl_multi_add_handle(multi_, active->easy);
    active_.emplace(pending.id, std::move(active));
}

// Common end of each transfer that reached curl. The entry leaves the table first, the easy handle
// leaves the multi handle before the destructor cleans it up, and the callback is moved out
// because it would be destroyed with the object.
void CurlEngine::finish(std::map<TransferId, std::unique_ptr<Active>>::iterator it,
                        TransferResult result) {
    std::unique_ptr<Active> active = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_, active->easy);
    auto onComplete = std::move(active->transfer.onComplete);
    active.reset();  // closes the body file before the completion runs
    onComplete(std::move(result));
}

void CurlEngine::readMessages() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        Active* active = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &active);
        // Copied now, because the message is no longer valid once finish() has removed the handle.
        const CURLcode code = message->data.result;
        auto it = active_.find(active->id);
        finish(it, active->result(code));
    }
}

void CurlEngine::expireTimedOut() {
    const Clock::Duration now = Clock::monotonic();
    for (auto it = active_.begin(); it != active_.end();) {
        const Active& active = *it->second;
        const bool idle = now - active.lastActivity >= active.transfer.idleTimeout;
        const bool tooLong = now - active.started >= active.transfer.totalTimeout;
        // Taken before finish() erases the current entry; erasing from a map leaves the other
        // iterators valid. Callbacks cannot disturb the loop, since start() and cancel() only fill
        // the queues.
        auto next = std::next(it);
        if (idle || tooLong) {
            finish(it, it->second->interrupted(urlError(kUrlErrorTimedOut,
                                                        active.transfer.url.absoluteString(),
                                                        "The request timed out.")));
        }
        it = next;
    }
}

int CurlEngine::pollTimeoutMilliseconds() const {
    long curlTimeout = -1;
    curl_multi_timeout(multi_, &curlTimeout);
    // A negative value means that curl has no timer set.
    long wait = curlTimeout < 0 ? kLongestPollMilliseconds
                                : std::min<long>(curlTimeout, kLongestPollMilliseconds);
    // Under the virtual clock the deadlines do not approach with real time; the clock's listener
    // wakes the poll instead.
    if (!Clock::isVirtual()) {
        const Clock::Duration now = Clock::monotonic();
        for (const auto& [id, active] : active_) {
            const auto due = std::min(active->lastActivity + active->transfer.idleTimeout,
                                      active->started + active->transfer.totalTimeout);
            // Rounded up, because 0.4 ms left would otherwise become 0 and the loop would spin
            // until the deadline. With curl asking for 300 ms and a deadline in 120.2 ms, the wait
            // is 121 ms. An overdue transfer gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
            wait = std::min<long>(wait, std::max<long>(left, 0));
        }
    }
    return static_cast<int>(wait);
}

}  // namespace orvo::net::detail
