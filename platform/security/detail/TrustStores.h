// orvo::detail::TrustStores (internal to platform/security): the certificate stores that trust
// evaluations verify against.
//
// storeFor(anchors) makes a store holding the system's certificate authorities as
// X509_STORE_set_default_paths gives them (the certificates of OpenSSL's default file, and
// look-ups in its default folder and store) and the anchors. The default file is read through
// AuthorityFiles, so once per process and again when it changes. Each store is the caller's own.
//
// Any thread may call storeFor(); it gives none when OpenSSL cannot make the store.
#pragma once

#include <memory>
#include <vector>

#include "platform/security/Certificate.h"

struct x509_store_st;

namespace orvo::detail {

class TrustStores {
public:
    static std::shared_ptr<x509_store_st> storeFor(const std::vector<Certificate>& anchors);
};

}  // namespace orvo::detail
