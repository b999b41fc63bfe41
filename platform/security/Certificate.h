// orvo::Certificate: an X.509 certificate made from DER bytes or PEM text.
//
// Certificates are immutable values backed by OpenSSL 3 and may be shared between threads.
// fromDer() gives none for bytes that are not exactly one certificate; fromPem() gives every
// certificate of the text in order (none that parse: an empty list). The subject summary is the
// subject's common name, else its organisational unit, else its organisation, else the whole
// subject in one line. Nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"
#include "platform/security/PublicKey.h"

struct x509_st;

namespace orvo {

class Certificate {
public:
    static std::optional<Certificate> fromDer(std::span<const std::uint8_t> der);
    static std::vector<Certificate> fromPem(std::string_view pem);

    const Data& der() const { return der_; }
    std::string subjectSummary() const;
    // The subject's public key; none when OpenSSL cannot read it.
    std::optional<PublicKey> publicKey() const;

    x509_st* handle() const { return certificate_.get(); }

    friend bool operator==(const Certificate& a, const Certificate& b) { return a.der_ == b.der_; }

private:
    Certificate(Data der, std::shared_ptr<x509_st> certificate)
        : der_(std::move(der)), certificate_(std::move(certificate)) {}

    Data der_;
    std::shared_ptr<x509_st> certificate_;
};

}  // namespace orvo
