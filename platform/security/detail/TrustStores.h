// orvo::detail::TrustStores (internal to platform/security): the certificate stores that trust
// evaluations verify against, made once per set of anchors.
//
// storeFor(anchors) gives a store holding the system's certificate authorities (OpenSSL's
// default file, folder and store, as X509_STORE_set_default_paths reads them) and the anchors.
// Reading the system's authority file costs far more than a verification, so a store is kept and
// given again for the same anchors (compared by their DER bytes) as long as the system's
// authority file is the same (path, device, inode, size and modification time); once it changes,
// the stores are made afresh. At most kMostKept stores are kept; past that the kept ones are let
// go. A kept store is not changed after it is made (but for OpenSSL's own look-ups in the
// authority folder, under the store's lock), so it may verify on several threads at once.
//
// Any thread may call storeFor(); it gives none when OpenSSL cannot make the store. The kept
// stores live until the process is gone (OpenSSL's state does too, see KeptAtExit.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/security/Certificate.h"

struct x509_store_st;

namespace orvo::detail {

class TrustStores {
public:
    static constexpr std::size_t kMostKept = 16;

    static std::shared_ptr<x509_store_st> storeFor(const std::vector<Certificate>& anchors);
};

}  // namespace orvo::detail
