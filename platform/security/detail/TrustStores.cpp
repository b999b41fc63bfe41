#include "platform/security/detail/TrustStores.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <string>

#include "platform/security/AuthorityFiles.h"

namespace orvo::detail {

namespace {

// OpenSSL's default authority file: the one its environment variable names, else the built-in.
std::string defaultFile() {
    const char* named = std::getenv(X509_get_default_cert_file_env());
    return named != nullptr ? named : X509_get_default_cert_file();
}

}  // namespace

std::shared_ptr<X509_STORE> TrustStores::storeFor(const std::vector<Certificate>& anchors) {
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
    X509_LOOKUP* folder =
        store ? X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir()) : nullptr;
    X509_LOOKUP* uri = store ? X509_STORE_add_lookup(store.get(), X509_LOOKUP_store()) : nullptr;
    if (folder == nullptr || uri == nullptr) {
        return nullptr;
    }
    // What X509_STORE_set_default_paths does, with the default file read once: its objects (a
    // missing or empty file adds none, as there), and look-ups that read the default folder and
    // store when a verification asks for a name (a missing one is no failure).
    if (const auto fromFile = AuthorityFiles::read(defaultFile())) {
        AuthorityFiles::copyInto(fromFile.get(), store.get());
    }
    X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT);
    X509_LOOKUP_add_store(uri, nullptr);
    ERR_clear_error();
    for (const auto& anchor : anchors) {
        X509_STORE_add_cert(store.get(), anchor.handle());  // one already there is no failure
    }
    return store;
}

}  // namespace orvo::detail
