/*
 * Turns DER or PEM input into certificates that pair the encoded bytes with a parsed OpenSSL
 * object, and reads the names and the key from that object. Both factories put the parsed object
 * in a shared pointer at once, so an early return frees it, and copies of a certificate share it.
 * Equality looks at the bytes alone, so fromPem() encodes what it parsed back to DER.
 */
#include "platform/security/Certificate.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace orvo {

namespace {

// Gives the first entry of that kind as UTF-8, whichever string type the certificate uses. OpenSSL
// allocates the converted text, so it is copied and then freed here.
std::optional<std::string> subjectEntry(X509_NAME* name, int nid) {
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) {
        return std::nullopt;
    }
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

std::string oneLine(X509_NAME* name) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    // Clearing this flag leaves non-ASCII characters as UTF-8 instead of backslash escapes.
    X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(out.get(), &bytes);
    return length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

std::optional<Certificate> Certificate::fromDer(std::span<const std::uint8_t> der) {
    const unsigned char* cursor = der.data();
    X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    if (parsed == nullptr) {
        return std::nullopt;
    }
    std::shared_ptr<x509_st> owned(parsed, X509_free);
    // d2i_X509 has moved the cursor just past the certificate it parsed.
    if (cursor != der.data() + der.size()) {
        return std::nullopt;  // trailing bytes: not exactly one certificate
    }
    return Certificate(Data(der.begin(), der.end()), std::move(owned));
}

std::vector<Certificate> Certificate::fromPem(std::string_view pem) {
    std::vector<Certificate> certificates;
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    // PEM blocks of other kinds, such as private keys, are passed over. The loop stops at the end
    // of the text or at a certificate that does not parse; those read before it are still
    // returned.
    while (X509* parsed = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
        std::shared_ptr<x509_st> owned(parsed, X509_free);
        unsigned char* bytes = nullptr;
        const int length = i2d_X509(parsed, &bytes);
        if (length <= 0) {
            break;
        }
        Data der(bytes, bytes + length);
        OPENSSL_free(bytes);
        certificates.push_back(Certificate(std::move(der), std::move(owned)));
    }
    return certificates;
}

std::string Certificate::subjectSummary() const {
    X509_NAME* subject = X509_get_subject_name(certificate_.get());
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName}) {
        if (auto entry = subjectEntry(subject, nid)) {
            return *entry;
        }
    }
    return oneLine(subject);
}

std::optional<PublicKey> Certificate::publicKey() const {
    EVP_PKEY* key = X509_get0_pubkey(certificate_.get());
    if (key == nullptr) {
        return std::nullopt;
    }
    // The key is only borrowed from the certificate; adopt() takes the reference that lets it
    // outlive the certificate.
    return PublicKey::adopt(key);
}

}  // namespace orvo
