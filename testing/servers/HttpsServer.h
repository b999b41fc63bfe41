// HttpsServer: a local HTTPS server for tests (cpp-httplib), with a request log and injected
// faults; the base of FakePortal and FakeUploadService, and usable on its own with routes a test
// adds.
//
// The server presents a certificate for the given host names issued by the given test CA. Routes
// are added before start(); start() listens on 127.0.0.1 (port 0: a port of the system's choice)
// and returns the port; stop() (also on destruction) ends every connection and waits for the
// handlers, cutting injected delays short: a kept-alive connection that waits for its next request
// is closed at once, one whose request is being read or answered ends after its answer. Replies
// go out without delay (TCP_NODELAY). A derived server calls stop() in its own destructor, so
// that no handler runs while its members are destroyed. Each request is recorded, then checked
// against the faults set with failNext() for its path (exact match, without the query): the oldest
// fault with requests left is applied to it, and a faulted request does not reach its route (except
// a delay, after which it does).
//
// Threads: handlers run on the server's pool threads; every public member may be called from any
// thread.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "testing/servers/RecordedRequest.h"
#include "testing/servers/ServerFault.h"
#include "testing/servers/TestCertificateAuthority.h"

namespace orvo::testing {

class HttpsServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    using StreamingHandler = std::function<void(const httplib::Request&, httplib::Response&,
                                                const httplib::ContentReader&)>;

    HttpsServer(const TestCertificateAuthority& authority,
                const std::vector<std::string>& hostNames);
    virtual ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // `method` is "GET", "POST", "PUT" or "DELETE"; `pattern` a regular expression of the path.
    void route(const std::string& method, const std::string& pattern, Handler handler);

    // Listens on 127.0.0.1 at `port` (0: a free port of the system's choice); gives the port.
    std::uint16_t start(std::uint16_t port = 0);
    void stop();
    // How long an idle kept-alive connection stays open (1 s unless set); before start().
    void setKeepAliveTimeout(std::chrono::seconds timeout);
    std::uint16_t port() const { return port_; }

    void failNext(const std::string& path, int count, ServerFault fault);
    std::vector<RecordedRequest> requests() const;
    // Waits (up to `limit` of real time) until `count` requests for `path` have arrived.
    bool waitForRequests(const std::string& path, std::size_t count,
                         std::chrono::milliseconds limit) const;

protected:
    // A route that reads the body itself (it must read it before answering) and then calls
    // admit() with the request, giving the text to record as the body.
    void routeStreaming(const std::string& method, const std::string& pattern,
                        StreamingHandler handler);
    // Records the request and applies a pending fault; false when the fault answered it.
    bool admit(const httplib::Request& request, httplib::Response& response,
               std::string recordedBody);

private:
    struct PendingFault {
        std::string path;
        int remaining;
        ServerFault fault;
    };
    struct Connection {
        int fd;
        bool busy;  // its request is being read or answered
    };

    // TLS callbacks: a connection is known from its handshake until its TLS state is freed, which
    // its pool thread does before closing its socket.
    static void onTlsState(const SSL* ssl, int where, int result);
    static void onTlsFree(void* parent, void* data, CRYPTO_EX_DATA* exData, int index, long argl,
                          void* argp);
    static HttpsServer* serverOf(const SSL* ssl);
    void markBusy(const SSL* ssl, bool busy);

    std::optional<ServerFault> takeFault(const std::string& path);
    void endIdleConnections();
    bool apply(const ServerFault& fault, httplib::Response& response);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread listener_;
    std::uint16_t port_ = 0;
    mutable Mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<PendingFault> faults_ ORVO_GUARDED_BY(mutex_);
    std::vector<RecordedRequest> requests_ ORVO_GUARDED_BY(mutex_);
    // Open, by their TLS state.
    std::map<const SSL*, Connection> connections_ ORVO_GUARDED_BY(mutex_);
    bool stopping_ ORVO_GUARDED_BY(mutex_) = false;
};

}  // namespace orvo::testing
