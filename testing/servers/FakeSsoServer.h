// FakeSsoServer: a local single-sign-on profile service for tests and local runs, speaking XML
// property lists over HTTPS (HttpsServer with the test CA) and, when asked, over plain HTTP on a
// loopback port (the local test end point).
//
//   POST /hxmob/profileservice/authenticate          {"Header", "Request": {"u", "za", "pv", "t"}}
//   POST /hxmob/profileservice/validateserviceticket {"Header", "Request": {"u","m","n","st","b"}}
//
// The plain-HTTP end point answers the same paths with and without "/hxmob".
// Authenticate opens the envelope "za" with the private key of the key version the request names
// ("t"), checks the user's password proof ("sh" = SHA-256 hex of the password, format "2.0", or
// "r" = the old-format proof under the password's MD5, format "1.0"), and answers
// {"Response": {"ec": 0, "pt", "ph", "t", and "dp" (the current certificate) when the request
// named another version}}; "pt" is the ticket-granting token {"b", "c", "e", "q"} sealed with
// the key derived from the fields received. Refusals answer "ec" with "em" and "ed": -20101 for
// an unknown user or a wrong password, -90002 for an envelope that cannot be opened, or the code
// a test queued with failNextWithCode(). Ticket validation opens the "HXMTKN" ticket and answers
// "pid" (the participant id, as text) for a session token this server issued to that user, else
// -90001. validateServiceTicket() does the same in process (the fake portal's login uses it).
//
// Key versions: addKeyVersion() adds a certificate with its private key; the newest added is the
// current one. Threads: handlers run on the servers' threads; every public member may be called
// from any thread (one lock).
#pragma once

#include <httplib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "testing/servers/HttpsServer.h"

struct evp_pkey_st;

namespace orvo::testing {

class FakeSsoServer : public HttpsServer {
public:
    struct ServerKey {
        std::string certificatePem;
        std::string privateKeyPem;
    };
    struct ErrorReply {
        std::int64_t code;
        std::string message;
        std::string description;
    };

    FakeSsoServer(const TestCertificateAuthority& authority,
                  const std::vector<std::string>& hostNames);
    ~FakeSsoServer() override;

    // A fresh RSA-2048 key with a self-signed certificate whose common name is `commonName`.
    static ServerKey makeServerKey(const std::string& commonName);
    // The given RSA private key (PEM) with a new self-signed certificate whose common name is
    // `commonName`; none when the text is not an RSA private key.
    static std::optional<ServerKey> serverKeyWith(std::string_view privateKeyPem,
                                                  const std::string& commonName);

    void addUser(const std::string& name, const std::string& password, std::int64_t participantId);
    void addKeyVersion(const std::string& version, const ServerKey& key);
    void failNextWithCode(int count, ErrorReply reply);

    // The plain-HTTP end point on 127.0.0.1 (0: a free port); gives the port.
    std::uint16_t startPlain(std::uint16_t port = 0);

    // The fields of each initial token the server opened (sign-ins and tickets), in order.
    std::vector<Dictionary> openedTokens() const;
    // The user name of a valid ticket; none otherwise.
    std::optional<std::string> validateServiceTicket(const std::string& ticket) const;
    std::optional<std::int64_t> participantIdOf(const std::string& user) const;

private:
    struct User {
        std::string password;
        std::int64_t participantId;
    };
    struct Session {
        std::string user;
        std::string realm;
    };

    static ServerKey serverKeyOf(evp_pkey_st* key, const std::string& commonName);
    void handle(const httplib::Request& request, httplib::Response& response, bool validate);
    Dictionary authenticate(const Dictionary& body);
    Dictionary validate(const Dictionary& body) const;
    std::optional<Dictionary> openEnvelope(const Dictionary& envelope) const
        ORVO_REQUIRES(stateMutex_);
    std::optional<std::string> checkProof(const Dictionary& fields, const User& user) const
        ORVO_REQUIRES(stateMutex_);

    mutable Mutex stateMutex_;
    std::map<std::string, User> users_ ORVO_GUARDED_BY(stateMutex_);
    std::map<std::string, std::shared_ptr<evp_pkey_st>> privateKeys_ ORVO_GUARDED_BY(stateMutex_);
    std::map<std::string, std::string> certificates_ ORVO_GUARDED_BY(stateMutex_);
    std::string currentVersion_ ORVO_GUARDED_BY(stateMutex_);
    std::map<std::string, Session> sessions_ ORVO_GUARDED_BY(stateMutex_);
    std::deque<ErrorReply> errors_ ORVO_GUARDED_BY(stateMutex_);
    mutable std::vector<Dictionary> opened_ ORVO_GUARDED_BY(stateMutex_);
    std::unique_ptr<httplib::Server> plain_;  // made by startPlain() before it serves
    std::thread plainListener_;
};

}  // namespace orvo::testing
