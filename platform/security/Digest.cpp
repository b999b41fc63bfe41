/*
 * Computes digests in one call or in steps. Both ways get the algorithm from messageDigest() and
 * shrink a buffer of the largest digest size to the length OpenSSL reports, such as 32 bytes for
 * SHA-256. In steps, start() creates the context, update() feeds it and finish() uses it up; an
 * empty context_ marks a spent instance.
 */
#include "platform/security/Digest.h"

#include <openssl/evp.h>

namespace orvo {
namespace {

const EVP_MD* messageDigest(Digest::Algorithm algorithm) {
    switch (algorithm) {
        case Digest::Algorithm::Md5:
            return EVP_md5();
        case Digest::Algorithm::Sha1:
            return EVP_sha1();
        case Digest::Algorithm::Sha256:
            return EVP_sha256();
    }
    return nullptr;
}

}  // namespace

// Defined here because the header only forward-declares the context type and does not include
// OpenSSL.
void Digest::ContextFree::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

std::optional<Data> Digest::compute(Algorithm algorithm, std::span<const std::uint8_t> bytes) {
    Data digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, messageDigest(algorithm),
                   nullptr) != 1) {
        return std::nullopt;
    }
    digest.resize(size);
    return digest;
}

std::optional<Digest> Digest::start(Algorithm algorithm) {
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), messageDigest(algorithm), nullptr) != 1) {
        return std::nullopt;
    }
    return Digest(std::move(context));
}

bool Digest::update(std::span<const std::uint8_t> bytes) {
    return context_ && EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1;
}

std::optional<Data> Digest::finish() {
    if (!context_) {
        return std::nullopt;
    }
    // Moved out before the final step, so the instance is spent even if that step fails, and the
    // context is freed on return.
    const Context context = std::move(context_);
    Data digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) {
        return std::nullopt;
    }
    digest.resize(size);
    return digest;
}

}  // namespace orvo
