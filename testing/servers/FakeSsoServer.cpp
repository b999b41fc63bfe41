/*
 * Answers sign-in and ticket-validation requests with property lists, over HTTPS and optionally
 * plain HTTP, both through handle(). That method spends a queued error first, if there is one, and
 * otherwise passes the request to authenticate() or validate(). A sign-in opens the sealed
 * envelope, checks the password proof, stores a session under a random token and returns that
 * token sealed with a derived key. A service ticket must carry such a token, so validation
 * succeeds only after a sign-in on the same object. Users and a key version must be added before
 * either can succeed.
 */
#include "testing/servers/FakeSsoServer.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/core/Clock.h"
#include "platform/core/PropertyList.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::testing {

namespace {

constexpr const char* kAuthenticatePath = "/hxmob/profileservice/authenticate";
constexpr const char* kValidatePath = "/hxmob/profileservice/validateserviceticket";
// Eight hours, 28800 seconds. It only sets the expiry told to the client in field "e"; the stored
// Session holds no time.
constexpr double kSessionLifetimeSeconds = 8 * 3600;

// Two lower-case digits per byte, so 0x0a gives "0a". The case matters because proofs are compared
// as text and the result is hashed again in the key derivation.
std::string hex(const Data& bytes) {
    std::string text;
    char digits[3];
    for (auto byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

// The buffer has room for the longest digest and is then cut to the real length: 16 bytes for MD5,
// 20 for SHA-1, 32 for SHA-256.
Data digest(const EVP_MD* algorithm, std::string_view text) {
    Data out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), out.data(), &length, algorithm, nullptr);
    out.resize(length);
    return out;
}

// AES-128 in ECB mode with OpenSSL's default block padding. Gives none for a key that is not 16
// bytes long, or when the padding found while decrypting is invalid, as is likely with a wrong
// key.
std::optional<Data> aes(const Data& input, const Data& key, bool encrypt) {
    if (key.size() != 16) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes when encrypting: 16 bytes of input become 32, 20 bytes also
    // become 32.
    Data out(input.size() + 16);
    int length = 0;
    int tail = 0;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CipherUpdate(context.get(), out.data(), &length, input.data(),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out.data() + length, &tail) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length + tail));
    return out;
}

std::optional<Data> rsaDecrypt(evp_pkey_st* key, const Data& input) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    // 512 bytes hold the result for RSA keys of up to 4096 bits. The length goes in as the
    // buffer's capacity and comes back as the number of bytes decrypted.
    Data out(512);
    std::size_t length = out.size();
    if (EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_decrypt(context.get(), out.data(), &length, input.data(), input.size()) <= 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::optional<Data> base64Decode(std::string_view text) {
    std::unique_ptr<BIO, decltype(&BIO_free_all)> chain(BIO_new(BIO_f_base64()), BIO_free_all);
    // Without this flag the decoder expects line breaks, and a long ticket on a single line would
    // not decode.
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    // The memory buffer becomes the source below the base64 filter, and BIO_free_all then frees
    // both.
    BIO_push(chain.get(), BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    // Decoded data is shorter than its base64 text, so the text's size is enough.
    Data out(text.size());
    const int length = BIO_read(chain.get(), out.data(), static_cast<int>(out.size()));
    if (length <= 0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The compressed data does not tell its unpacked size, so the buffer grows fourfold from 4096
// bytes up to 16 MiB. A text of 5000 bytes fails the first try and fits the second, with 16384.
std::optional<Data> inflate(const Data& compressed) {
    for (uLongf capacity = 4096; capacity <= (uLongf{1} << 24); capacity *= 4) {
        Data out(capacity);
        uLongf length = capacity;
        const int status = uncompress(out.data(), &length, compressed.data(),
                                      static_cast<uLong>(compressed.size()));
        if (status == Z_OK) {
            out.resize(length);
            return out;
        }
        // Only a full buffer is worth another try; damaged data would fail at every size.
        if (status != Z_BUF_ERROR) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

const std::string* text(const Dictionary& fields, const char* key) {
    const auto found = fields.find(key);
    return found != fields.end() ? found->second.text() : nullptr;
}

const Data* bytes(const Dictionary& fields, const char* key) {
    const auto found = fields.find(key);
    return found != fields.end() ? found->second.data() : nullptr;
}

// A missing or unsuitable number gives an empty text, which adds nothing to the key material in
// authenticate().
std::string numberText(const Dictionary& fields, const char* key) {
    const auto found = fields.find(key);
    const auto number = found != fields.end() ? found->second.unsignedValue() : std::nullopt;
    return number ? std::to_string(*number) : std::string();
}

// Has three entries in every case, so it is never empty; handle() relies on that to see whether a
// queued error was taken.
Dictionary refusal(const FakeSsoServer::ErrorReply& reply) {
    return {{"ec", Value(static_cast<long long>(reply.code))},
            {"em", Value(reply.message)},
            {"ed", Value(reply.description)}};
}

// The text is twice as long as the byte count: 24 bytes give 48 characters.
std::string randomHex(std::size_t size) {
    Data bytes(size);
    RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
    return hex(bytes);
}

std::string lowerCased(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

}  // namespace

FakeSsoServer::FakeSsoServer(const TestCertificateAuthority& authority,
                             const std::vector<std::string>& hostNames)
    : HttpsServer(authority, hostNames) {
    route("POST", kAuthenticatePath,
          [this](const httplib::Request& request, httplib::Response& response) {
              handle(request, response, false);
          });
    route("POST", kValidatePath,
          [this](const httplib::Request& request, httplib::Response& response) {
              handle(request, response, true);
          });
}

// The handlers use this object's members, so both servers must stop before the members are
// destroyed. Stopping the plain server lets its listening call return; only then can the thread be
// joined, which std::thread requires before its destruction.
FakeSsoServer::~FakeSsoServer() {
    if (plain_) {
        plain_->stop();
        plainListener_.join();
    }
    stop();
}

FakeSsoServer::ServerKey FakeSsoServer::makeServerKey(const std::string& commonName) {
    std::shared_ptr<EVP_PKEY> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    return serverKeyOf(key.get(), commonName);
}

std::optional<FakeSsoServer::ServerKey> FakeSsoServer::serverKeyWith(
    std::string_view privateKeyPem, const std::string& commonName) {
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())), BIO_free);
    std::shared_ptr<EVP_PKEY> key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr),
                                  EVP_PKEY_free);
    // Other key types are turned away because rsaDecrypt() sets RSA padding on the key.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        return std::nullopt;
    }
    return serverKeyOf(key.get(), commonName);
}

FakeSsoServer::ServerKey FakeSsoServer::serverKeyOf(EVP_PKEY* key, const std::string& commonName) {
    std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
    // The version field counts from zero, so 2 means X.509 version 3.
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 1);
    // Valid from one hour before now, which tolerates a slightly slow clock, to 24 hours after
    // now.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 86400);
    X509_set_pubkey(x509.get(), key);
    X509_NAME* name = X509_get_subject_name(x509.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // Subject and issuer are the same name and the key signs its own certificate. Signing comes
    // last because the signature covers all fields set above.
    X509_set_issuer_name(x509.get(), name);
    X509_sign(x509.get(), key, EVP_sha256());
    auto pem = [](auto write) {
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
        write(out.get());
        char* data = nullptr;
        const long length = BIO_get_mem_data(out.get(), &data);
        // The data pointer refers to memory the BIO owns, so the text is copied out before the BIO
        // is freed.
        return std::string(data, static_cast<std::size_t>(length));
    };
    return ServerKey{pem([&](BIO* out) { PEM_write_bio_X509(out, x509.get()); }),
                     pem([&](BIO* out) {
                         // Written without a cipher, so addKeyVersion() can read it back without a
                         // password.
                         PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
                     })};
}

// The name is stored as given while sign-in looks up its lower-cased form, so pass it in lower
// case. Adding a name again replaces its password and participant id.
void FakeSsoServer::addUser(const std::string& name, const std::string& password,
                            std::int64_t participantId) {
    MutexLock lock(stateMutex_);
    users_[name] = User{password, participantId};
}

void FakeSsoServer::addKeyVersion(const std::string& version, const ServerKey& key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(key.privateKeyPem.data(), static_cast<int>(key.privateKeyPem.size())),
        BIO_free);
    std::shared_ptr<EVP_PKEY> privateKey(
        PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // The key, the certificate and the current version change under one lock, so a sign-in never
    // sees a current version without its certificate. Earlier versions stay, and envelopes sealed
    // for them still open.
    MutexLock lock(stateMutex_);
    privateKeys_[version] = privateKey;
    certificates_[version] = key.certificatePem;
    currentVersion_ = version;
}

// Each queued reply answers one request, whichever end point or server receives it. A count of
// zero queues nothing.
void FakeSsoServer::failNextWithCode(int count, ErrorReply reply) {
    MutexLock lock(stateMutex_);
    for (int i = 0; i < count; ++i) {
        errors_.push_back(reply);
    }
}

// Gives 0 when the port cannot be bound. It may succeed only once per object, since assigning over
// a running std::thread ends the process.
std::uint16_t FakeSsoServer::startPlain(std::uint16_t port) {
    plain_ = std::make_unique<httplib::Server>();
    // The local test end point is the server itself: its paths have no "/hxmob" in front.
    plain_->Post("(/hxmob)?/profileservice/authenticate",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     handle(request, response, false);
                 });
    plain_->Post("(/hxmob)?/profileservice/validateserviceticket",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     handle(request, response, true);
                 });
    const int bound = port == 0 ? plain_->bind_to_any_port("127.0.0.1")
                                : (plain_->bind_to_port("127.0.0.1", port) ? port : -1);
    // Dropping the server here tells the destructor that there is no thread to join.
    if (bound < 0) {
        plain_.reset();
        return 0;
    }
    // Listening blocks until stop(), hence the separate thread. The port is already bound, so the
    // caller can use it at once.
    plainListener_ = std::thread([this] { plain_->listen_after_bind(); });
    return static_cast<std::uint16_t>(bound);
}

std::vector<Dictionary> FakeSsoServer::openedTokens() const {
    MutexLock lock(stateMutex_);
    return opened_;
}

std::optional<std::int64_t> FakeSsoServer::participantIdOf(const std::string& user) const {
    MutexLock lock(stateMutex_);
    const auto found = users_.find(user);
    return found != users_.end() ? std::optional(found->second.participantId) : std::nullopt;
}

void FakeSsoServer::handle(const httplib::Request& request, httplib::Response& response,
                           bool validating) {
    const auto parsed = PropertyList::parse(request.body);
    const Value* body = parsed ? parsed->find("Request") : nullptr;
    Dictionary reply;
    {
        // The lock covers only the queue and is released before authenticate() or validate(),
        // which take it themselves. The queue comes first, so even a malformed request uses up a
        // queued error.
        MutexLock lock(stateMutex_);
        if (!errors_.empty()) {
            reply = refusal(errors_.front());
            errors_.pop_front();
        }
    }
    if (reply.empty()) {
        if (!body || !body->dictionary()) {
            reply = refusal({-1000, "Malformed request", "The request is no property list"});
        } else {
            reply = validating ? validate(*body->dictionary()) : authenticate(*body->dictionary());
        }
    }
    const auto xml = PropertyList::write(Value(Dictionary{{"Response", Value(reply)}}),
                                         PropertyList::Format::Xml);
    response.set_content(std::string(xml->begin(), xml->end()), "text/x-xml-plist");
}

// The envelope names a key version in "t", holds an AES key wrapped with that version's RSA key in
// "ek", and the fields sealed with that AES key in "enc". A missing part, an unknown version or a
// failed step gives none.
std::optional<Dictionary> FakeSsoServer::openEnvelope(const Dictionary& envelope) const {
    const std::string* version = text(envelope, "t");
    const Data* sealed = bytes(envelope, "enc");
    const Data* wrappedKey = bytes(envelope, "ek");
    const auto key = version ? privateKeys_.find(*version) : privateKeys_.end();
    if (!sealed || !wrappedKey || key == privateKeys_.end()) {
        return std::nullopt;
    }
    const auto aesKey = rsaDecrypt(key->second.get(), *wrappedKey);
    const auto plain = aesKey ? aes(*sealed, *aesKey, false) : std::nullopt;
    const auto fields = PropertyList::parse(plain.value_or(Data()));
    return fields && fields->dictionary() ? std::optional(*fields->dictionary()) : std::nullopt;
}

// The password hash the key derivation starts from, when the proof matches the password.
std::optional<std::string> FakeSsoServer::checkProof(const Dictionary& fields,
                                                     const User& user) const {
    const std::string* format = text(fields, "a");
    // In the old format the MD5 of the password is itself the AES key, being exactly 16 bytes. The
    // decrypted proof must repeat the name "b" and the nonce "o" of the outer fields, which ties
    // it to this one request.
    if (format && *format == "1.0") {
        const Data* proof = bytes(fields, "r");
        const auto plain =
            proof ? aes(*proof, digest(EVP_md5(), user.password), false) : std::nullopt;
        const auto parsed = PropertyList::parse(plain.value_or(Data()));
        const Dictionary* inner = parsed ? parsed->dictionary() : nullptr;
        const bool matches = inner && text(*inner, "b") && text(fields, "b") &&
                             *text(*inner, "b") == *text(fields, "b") && text(*inner, "o") &&
                             text(fields, "o") && *text(*inner, "o") == *text(fields, "o");
        return matches ? std::optional(hex(digest(EVP_md5(), user.password))) : std::nullopt;
    }
    // A format other than "1.0", or none, is checked here. The hash is returned instead of a plain
    // yes because authenticate() derives the reply key from it: 64 characters here, 32 in the old
    // format.
    const std::string expected = hex(digest(EVP_sha256(), user.password));
    const std::string* proof = text(fields, "sh");
    return proof && *proof == expected ? std::optional(expected) : std::nullopt;
}

Dictionary FakeSsoServer::authenticate(const Dictionary& body) {
    const Value* za = nullptr;
    if (const auto found = body.find("za"); found != body.end()) {
        za = &found->second;
    }
    MutexLock lock(stateMutex_);
    const auto fields = za && za->dictionary() ? openEnvelope(*za->dictionary()) : std::nullopt;
    if (!fields) {
        return refusal({-90002, "Can not verify token", "The token could not be opened"});
    }
    // Recorded before the password check, so tests also see the tokens of refused sign-ins.
    opened_.push_back(*fields);
    const std::string* name = text(*fields, "b");
    const auto user = name ? users_.find(lowerCased(*name)) : users_.end();
    const auto hash = user != users_.end() ? checkProof(*fields, user->second) : std::nullopt;
    // An unknown name and a wrong password get the same answer.
    if (!hash) {
        return refusal({-20101, "Invalid credentials", "The account name or password is wrong"});
    }
    const std::string* realm = text(*fields, "c");
    const std::string* device = text(*fields, "h");
    const std::string* nonce = text(*fields, "o");
    const std::string* format = text(*fields, "a");
    const std::string session = randomHex(24);
    sessions_[session] = Session{user->first, realm ? *realm : ""};
    // Counted in milliseconds since 1970, so the lifetime adds 28,800,000.
    const double expiry = (Clock::wall().secondsSince1970() + kSessionLifetimeSeconds) * 1000.0;
    const Dictionary ticketGranting = {{"b", Value(user->first)},
                                       {"c", Value(realm ? *realm : "")},
                                       {"e", Value(static_cast<unsigned long long>(expiry))},
                                       {"q", Value(session)}};
    // The client must join the same parts in the same order to open the reply: password hash, "h",
    // "d", "o" and the format. Absent fields count as empty, except the format, which counts as
    // "2.0".
    const std::string material = *hash + (device ? *device : "") + numberText(*fields, "d") +
                                 (nonce ? *nonce : "") + (format ? *format : "2.0");
    Data key = digest(EVP_sha1(), material);
    // SHA-1 gives 20 bytes; the first 16 become the AES-128 key, the one size aes() accepts.
    key.resize(16);
    const auto plain = PropertyList::write(Value(ticketGranting), PropertyList::Format::Xml);
    const Data pt = *aes(*plain, key, true);
    // "ph" is the hash of the sealed bytes in "pt", not of the plain ticket, so it can be checked
    // before decrypting.
    Dictionary reply = {{"ec", Value(0)},
                        {"pt", Value(pt)},
                        {"ph", Value(hex(digest(EVP_sha256(), std::string(pt.begin(), pt.end()))))},
                        {"t", Value(currentVersion_)}};
    // This "t" is the one of the request, beside the envelope's own. After version "2" is added to
    // "1", a request naming "1", or no version, also receives the certificate of "2".
    const std::string* requested = text(body, "t");
    if (!requested || *requested != currentVersion_) {
        reply["dp"] = certificates_[currentVersion_];
    }
    return reply;
}

Dictionary FakeSsoServer::validate(const Dictionary& body) const {
    const std::string* ticket = text(body, "st");
    const std::string* user = text(body, "b");
    const auto name = ticket ? validateServiceTicket(*ticket) : std::nullopt;
    // The user name is optional; when sent, it must match the session's user, ignoring case.
    if (!name || (user && lowerCased(*user) != *name)) {
        return refusal({-90001, "Can not verify token", "The service ticket is not valid"});
    }
    // Locked only now because validateServiceTicket() takes the same lock. The lookup below finds
    // its user: sessions store names taken from users_, and no method removes a user.
    MutexLock lock(stateMutex_);
    return {{"ec", Value(0)}, {"pid", Value(std::to_string(users_.at(*name).participantId))}};
}

// A ticket is the prefix followed by base64 of a zlib-compressed property list, which is an
// envelope like the one in a sign-in. Checking does not use up the session, so the same ticket can
// be validated again.
std::optional<std::string> FakeSsoServer::validateServiceTicket(const std::string& ticket) const {
    constexpr std::string_view kPrefix = "HXMTKN";
    if (!std::string_view(ticket).starts_with(kPrefix)) {
        return std::nullopt;
    }
    const auto compressed = base64Decode(std::string_view(ticket).substr(kPrefix.size()));
    const auto xml = compressed ? inflate(*compressed) : std::nullopt;
    const auto envelope = PropertyList::parse(xml.value_or(Data()));
    if (!envelope || !envelope->dictionary()) {
        return std::nullopt;
    }
    MutexLock lock(stateMutex_);
    const auto fields = openEnvelope(*envelope->dictionary());
    if (fields) {
        // Recorded even when the session turns out to be unknown.
        opened_.push_back(*fields);
    }
    // "q" is the session token that authenticate() handed out inside "pt".
    const std::string* session = fields ? text(*fields, "q") : nullptr;
    const auto known = session ? sessions_.find(*session) : sessions_.end();
    if (known == sessions_.end()) {
        return std::nullopt;
    }
    return known->second.user;
}

}  // namespace orvo::testing
