#include "testing/servers/HttpsServer.h"

#include <openssl/pem.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/Json.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::testing {

namespace {

X509* certificateFrom(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return certificate;
}

EVP_PKEY* keyFrom(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

RecordedRequest recordOf(const httplib::Request& request, std::string body) {
    RecordedRequest record;
    record.method = request.method;
    record.path = request.path;
    record.target = request.target;
    for (const auto& [name, value] : request.headers) {
        // cpp-httplib adds the peer's address as a pseudo field; it was not sent.
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
            name != "LOCAL_PORT") {
            record.headers.emplace_back(name, value);
        }
    }
    record.body = std::move(body);
    return record;
}

// The TLS context's slot that holds its server.
int serverSlot() {
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

}  // namespace

HttpsServer::HttpsServer(const TestCertificateAuthority& authority,
                         const std::vector<std::string>& hostNames) {
    const auto identity = authority.issueServerCertificate(hostNames);
    X509* certificate = certificateFrom(identity.certificatePem);
    EVP_PKEY* key = keyFrom(identity.privateKeyPem);
    server_ = std::make_unique<httplib::SSLServer>(certificate, key);
    X509_free(certificate);  // the server's TLS context holds its own references
    EVP_PKEY_free(key);
    if (!server_->is_valid()) {
        std::fprintf(stderr, "HttpsServer: the TLS context could not be made\n");
        std::abort();
    }
    server_->set_keep_alive_max_count(1000);
    server_->set_keep_alive_timeout(1);
    server_->set_read_timeout(std::chrono::seconds(30));
    server_->set_write_timeout(std::chrono::seconds(30));
    server_->set_tcp_nodelay(true);
    // Every freed TLS connection of the process is reported to onTlsFree (registered once).
    [[maybe_unused]] static const int freeSlot =
        SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &HttpsServer::onTlsFree);
    SSL_CTX_set_ex_data(server_->ssl_context(), serverSlot(), this);
    SSL_CTX_set_info_callback(server_->ssl_context(), &HttpsServer::onTlsState);
    // A connection is busy from its request's headers to the end of its answer.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        markBusy(request.ssl, true);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->set_logger([this](const httplib::Request& request, const httplib::Response&) {
        markBusy(request.ssl, false);
    });
}

HttpsServer* HttpsServer::serverOf(const SSL* ssl) {
    return static_cast<HttpsServer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), serverSlot()));
}

// On the connection's pool thread, as its handshake starts.
void HttpsServer::onTlsState(const SSL* ssl, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_START) == 0) {
        return;
    }
    HttpsServer* server = serverOf(ssl);
    MutexLock lock(server->mutex_);
    server->connections_.try_emplace(ssl, Connection{SSL_get_fd(ssl), false});
}

// On the thread that frees a TLS connection, any in the process; for ours, before the socket is
// closed.
void HttpsServer::onTlsFree(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*) {
    const auto* ssl = static_cast<const SSL*>(parent);
    if (HttpsServer* server = serverOf(ssl)) {
        MutexLock lock(server->mutex_);
        server->connections_.erase(ssl);
    }
}

void HttpsServer::markBusy(const SSL* ssl, bool busy) {
    MutexLock lock(mutex_);
    if (auto found = connections_.find(ssl); found != connections_.end()) {
        found->second.busy = busy;
    }
}

void HttpsServer::setKeepAliveTimeout(std::chrono::seconds timeout) {
    server_->set_keep_alive_timeout(timeout.count());
}

HttpsServer::~HttpsServer() {
    stop();
}

void HttpsServer::route(const std::string& method, const std::string& pattern, Handler handler) {
    auto wrapped = [this, handler = std::move(handler)](const httplib::Request& request,
                                                        httplib::Response& response) {
        if (admit(request, response, request.body)) {
            handler(request, response);
        }
    };
    if (method == "GET") {
        server_->Get(pattern, wrapped);
    } else if (method == "POST") {
        server_->Post(pattern, wrapped);
    } else if (method == "PUT") {
        server_->Put(pattern, wrapped);
    } else if (method == "DELETE") {
        server_->Delete(pattern, wrapped);
    }
}

void HttpsServer::routeStreaming(const std::string& method, const std::string& pattern,
                                 StreamingHandler handler) {
    if (method == "POST") {
        server_->Post(pattern, std::move(handler));
    } else if (method == "PUT") {
        server_->Put(pattern, std::move(handler));
    }
}

std::uint16_t HttpsServer::start(std::uint16_t requestedPort) {
    const int port = requestedPort == 0
                         ? server_->bind_to_any_port("127.0.0.1")
                         : (server_->bind_to_port("127.0.0.1", requestedPort) ? requestedPort : -1);
    if (port <= 0) {
        std::fprintf(stderr, "HttpsServer: cannot listen on 127.0.0.1\n");
        std::abort();
    }
    port_ = static_cast<std::uint16_t>(port);
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a server that has started listening.
    while (!server_->is_running()) {
        std::this_thread::yield();
    }
    return port_;
}

void HttpsServer::stop() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (listener_.joinable()) {
        server_->stop();
        endIdleConnections();
        listener_.join();
    }
}

// The server's pool threads wait on each idle kept-alive connection until its keep-alive time has
// passed, and stop() waits for them. Shutting down the reading side of such a socket ends the wait
// at once, and its own thread then closes it. A known connection's socket is open while the lock is
// held, since its TLS state is freed (and forgotten, under the lock) before the socket is closed.
// Busy ones are left to finish, and a reply being written is not hindered, since only reading is
// shut.
void HttpsServer::endIdleConnections() {
    MutexLock lock(mutex_);
    for (const auto& [ssl, connection] : connections_) {
        if (!connection.busy) {
            ::shutdown(connection.fd, SHUT_RD);
        }
    }
}

void HttpsServer::failNext(const std::string& path, int count, ServerFault fault) {
    MutexLock lock(mutex_);
    faults_.push_back(PendingFault{path, count, std::move(fault)});
}

std::vector<RecordedRequest> HttpsServer::requests() const {
    MutexLock lock(mutex_);
    return requests_;
}

bool HttpsServer::waitForRequests(const std::string& path, std::size_t count,
                                  std::chrono::milliseconds limit) const {
    MutexLock lock(mutex_);
    return changed_.wait_for(lock.native(), limit, [&]() ORVO_REQUIRES(mutex_) {
        return static_cast<std::size_t>(std::count_if(
                   requests_.begin(), requests_.end(),
                   [&](const RecordedRequest& r) { return r.path == path; })) >= count;
    });
}

bool HttpsServer::admit(const httplib::Request& request, httplib::Response& response,
                        std::string recordedBody) {
    {
        MutexLock lock(mutex_);
        requests_.push_back(recordOf(request, std::move(recordedBody)));
    }
    changed_.notify_all();
    const auto fault = takeFault(request.path);
    return !fault || apply(*fault, response);
}

std::optional<ServerFault> HttpsServer::takeFault(const std::string& path) {
    MutexLock lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->path == path) {
            ServerFault fault = it->fault;
            if (--it->remaining <= 0) {
                faults_.erase(it);
            }
            return fault;
        }
    }
    return std::nullopt;
}

bool HttpsServer::apply(const ServerFault& fault, httplib::Response& response) {
    switch (fault.kind) {
        case ServerFault::Kind::delay: {
            MutexLock lock(mutex_);
            changed_.wait_for(lock.native(), fault.delay, [this]() ORVO_REQUIRES(mutex_) { return stopping_; });
            return true;
        }
        case ServerFault::Kind::drop:
            response.status = 200;
            response.set_content_provider(1024, "application/json",
                                          [](size_t, size_t, httplib::DataSink&) { return false; });
            return false;
        case ServerFault::Kind::errorEntry:
            response.status = fault.status;
            response.set_content(
                Json::write(Dictionary{{"errors", Array{Dictionary{{"code", fault.code},
                                                                   {"message", fault.message}}}}}),
                "application/json");
            return false;
        case ServerFault::Kind::status:
            response.status = fault.status;
            response.set_content(fault.body, "application/json");
            return false;
    }
    return false;
}

}  // namespace orvo::testing
