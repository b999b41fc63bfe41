/*
 * Makes a P-256 certificate authority and the server certificates it signs, using OpenSSL, and
 * keeps them as PEM text. Both kinds start in newCertificate(), get their issuer and extensions,
 * and are signed last, because the signature covers everything set before it. The authority holds
 * only text, so issueServerCertificate() parses its certificate and key again on each call and
 * shares no OpenSSL object between calls. A failed check in require() prints the step and aborts.
 */
#include "testing/servers/TestCertificateAuthority.h"

#include <arpa/inet.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace orvo::testing {

namespace {

// Seconds counted from the moment of making: the start lies 3600 s back, so a peer whose clock is
// a little slow still accepts the certificate, and the end lies 86400 s ahead.
constexpr long kValidBefore = 3600;
constexpr long kValidFor = 24 * 3600;

// The overloads choose the matching OpenSSL free function by pointer type, so one deleter serves
// every Owned<T> used here; another T needs its own overload.
struct Deleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "TestCertificateAuthority: %s failed\n", what);
        std::abort();
    }
}

// Runs the writer against a memory BIO. The bytes it yields belong to the BIO, so they are copied
// into the string before the BIO is freed on return.
std::string pemOf(int (*write)(BIO*, void*), void* object) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    require(write(bio.get(), object) == 1, "PEM writing");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

std::string certificateText(X509* certificate) {
    return pemOf([](BIO* b, void* c) { return PEM_write_bio_X509(b, static_cast<X509*>(c)); },
                 certificate);
}

// The null cipher and passphrase arguments leave the key unencrypted in the PEM text.
std::string keyText(EVP_PKEY* key) {
    return pemOf(
        [](BIO* b, void* k) {
            return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0,
                                            nullptr, nullptr);
        },
        key);
}

Owned<X509> certificateFrom(const std::string& pem) {
    // The BIO reads the string in place without copying it, so pem must outlive the BIO.
    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Owned<X509> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    require(certificate != nullptr, "reading the CA certificate");
    return certificate;
}

Owned<EVP_PKEY> keyFrom(const std::string& pem) {
    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    require(key != nullptr, "reading the CA key");
    return key;
}

// Fills in what both kinds of certificate share; the caller still has to set the issuer, add the
// extensions and sign.
Owned<X509> newCertificate(EVP_PKEY* key, const std::string& commonName) {
    Owned<X509> certificate(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "RAND_bytes");
    // Clearing the top bit keeps the serial below 2^127, so its DER form needs no leading zero
    // byte: a first byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kValidBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidFor);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return certificate;
}

// The context names issuer and subject because some values are computed from them: "hash" from the
// subject's public key, "keyid" from the issuer's key identifier. The public key must therefore be
// set already.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    require(extension != nullptr, "making an extension");
    // The certificate receives a copy, so the extension made here is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// inet_pton returns 1 only for a well-formed address; 16 bytes hold the larger, IPv6, form.
bool isAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

TestCertificateAuthority TestCertificateAuthority::make(const std::string& commonName) {
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EVP_EC_gen");
    Owned<X509> certificate = newCertificate(key.get(), commonName);
    // Issuer and subject are the same name, as a self-signed root requires.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    addExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), certificate.get(), NID_key_usage,
                 "critical,keyCertSign,cRLSign");
    addExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's size, not 1, hence the test for a positive number.
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signing the CA");
    return TestCertificateAuthority(certificateText(certificate.get()), keyText(key.get()));
}

TestCertificateAuthority::ServerIdentity TestCertificateAuthority::issueServerCertificate(
    const std::vector<std::string>& hostNames) const {
    Owned<X509> authority = certificateFrom(certificatePem_);
    Owned<EVP_PKEY> authorityKey = keyFrom(privateKeyPem_);
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EVP_EC_gen");
    // Without host names the subject is "localhost" and no alternative names are added.
    Owned<X509> certificate =
        newCertificate(key.get(), hostNames.empty() ? "localhost" : hostNames.front());
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(authority.get()));
    std::string names;
    for (const auto& host : hostNames) {
        names += (names.empty() ? "" : ",") + std::string(isAddress(host) ? "IP:" : "DNS:") + host;
    }
    addExtension(certificate.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), authority.get(), NID_key_usage,
                 "critical,digitalSignature,keyEncipherment");
    addExtension(certificate.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), authority.get(), NID_authority_key_identifier, "keyid");
    if (!names.empty()) {
        addExtension(certificate.get(), authority.get(), NID_subject_alt_name, names);
    }
    require(X509_sign(certificate.get(), authorityKey.get(), EVP_sha256()) > 0,
            "signing the server certificate");
    return ServerIdentity{certificateText(certificate.get()), keyText(key.get())};
}

void TestCertificateAuthority::writeCertificate(const std::filesystem::path& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << certificatePem_;
    // Flushing here brings out a write error that the stream's destructor would swallow.
    require(static_cast<bool>(file.flush()), "writing the CA certificate");
}

}  // namespace orvo::testing
