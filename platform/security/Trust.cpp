/*
 * Checks a certificate chain against the store that TrustStores gives for the anchors. make()
 * refuses an empty chain, which evaluate() relies on when it takes the first certificate as the
 * one to verify. A chain that does not verify is a TrustResult; an Error means that the check
 * could not be set up.
 */
#include "platform/security/Trust.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "platform/security/detail/TrustStores.h"

namespace orvo {

namespace {

Error trustError(int code, const char* text) {
    return Error{kTrustErrorDomain, code, Dictionary{{kLocalizedDescriptionKey, Value(text)}}};
}

}  // namespace

Result<Trust> Trust::make(std::vector<Certificate> chain) {
    if (chain.empty()) {
        return trustError(kTrustErrorBadParameter, "A trust needs at least one certificate.");
    }
    return Trust(std::move(chain));
}

Result<TrustResult> Trust::evaluate() const {
    const std::shared_ptr<X509_STORE> store = detail::TrustStores::storeFor(anchors_);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    // Frees only the stack: the certificates in it are borrowed from chain_, which keeps them
    // alive.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_free(s); });
    if (!store || !context || !untrusted) {
        return trustError(kTrustErrorInternal, "The trust could not be evaluated.");
    }
    // Starts at 1 because the first certificate is the one being verified. The others only help to
    // build a path and are not trusted for being in the chain.
    for (std::size_t i = 1; i < chain_.size(); ++i) {
        sk_X509_push(untrusted.get(), chain_[i].handle());
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), chain_.front().handle(), untrusted.get()) !=
        1) {
        return trustError(kTrustErrorInternal, "The trust could not be evaluated.");
    }
    return X509_verify_cert(context.get()) == 1 ? TrustResult::unspecified
                                                : TrustResult::recoverableTrustFailure;
}

}  // namespace orvo
