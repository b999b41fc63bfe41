// orvo::Trust: the evaluation of a certificate chain under the basic X.509 policy.
//
// A trust holds a leaf certificate and the intermediates that came with it. evaluate() checks
// the chain's signatures and validity dates up to an anchor: the system's certificate
// authorities plus the anchors given with setAnchorCertificates(); host names are no part of
// the basic policy. Its verdict is one of the TrustResult values (1 "proceed" is never given
// without a user's setting, so a good chain is 4 "unspecified"; a chain that fails is 5
// "recoverable failure"). publicKey() is the leaf's key, whatever the verdict. The system's
// authorities' file is read once per process and again when it changes (detail/TrustStores.h).
//
// make() refuses an empty chain with an error of kTrustErrorDomain. A trust is used by one
// thread at a time; nothing throws.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/Result.h"
#include "platform/security/Certificate.h"

namespace orvo {

inline constexpr const char* kTrustErrorDomain = "OrvoTrustErrorDomain";
inline constexpr int kTrustErrorBadParameter = -50;
inline constexpr int kTrustErrorInternal = -26276;

enum class TrustResult {
    invalid = 0,
    proceed = 1,
    confirm = 2,
    deny = 3,
    unspecified = 4,
    recoverableTrustFailure = 5,
    fatalTrustFailure = 6,
    otherError = 7,
};

class Trust {
public:
    static Result<Trust> make(std::vector<Certificate> chain);

    void setAnchorCertificates(std::vector<Certificate> anchors) { anchors_ = std::move(anchors); }
    Result<TrustResult> evaluate() const;
    std::optional<PublicKey> publicKey() const { return chain_.front().publicKey(); }
    const std::vector<Certificate>& certificates() const { return chain_; }

private:
    explicit Trust(std::vector<Certificate> chain) : chain_(std::move(chain)) {}

    std::vector<Certificate> chain_;
    std::vector<Certificate> anchors_;
};

}  // namespace orvo
