#include "platform/security/detail/TrustStores.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace orvo::detail {

namespace {

using StoreHandle = std::shared_ptr<X509_STORE>;

struct Kept {
    std::mutex mutex;
    std::string stamp;     // guarded by mutex
    StoreHandle fromFile;  // guarded by mutex; never verifies, so never changes once read
};

Kept& kept() {
    static auto* const authorities = new Kept;  // never freed: see the header
    return *authorities;
}

const char* fromEnvironmentOr(const char* variable, const char* otherwise) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : otherwise;
}

// What says that the default file is the one whose certificates are kept.
std::string defaultFileStamp() {
    const std::string file =
        fromEnvironmentOr(X509_get_default_cert_file_env(), X509_get_default_cert_file());
    std::string stamp = file + '\n';
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        stamp += std::to_string(status.st_dev) + ' ' + std::to_string(status.st_ino) + ' ' +
                 std::to_string(status.st_size) + ' ' + std::to_string(status.st_mtim.tv_sec) +
                 '.' + std::to_string(status.st_mtim.tv_nsec);
    }
    return stamp;
}

// A store holding what the default file holds (certificates and revocation lists).
StoreHandle readDefaultFile() {
    StoreHandle store(X509_STORE_new(), X509_STORE_free);
    X509_LOOKUP* file = store ? X509_STORE_add_lookup(store.get(), X509_LOOKUP_file()) : nullptr;
    if (file == nullptr) {
        return nullptr;
    }
    // A missing or unreadable default file leaves the store empty, as it does for OpenSSL.
    X509_LOOKUP_load_file(file, nullptr, X509_FILETYPE_DEFAULT);
    ERR_clear_error();
    return store;
}

StoreHandle defaultFileStore() {
    std::string stamp = defaultFileStamp();
    Kept& authorities = kept();
    std::lock_guard lock(authorities.mutex);
    if (!authorities.fromFile || authorities.stamp != stamp) {
        authorities.fromFile = readDefaultFile();
        authorities.stamp = std::move(stamp);
    }
    return authorities.fromFile;
}

void addObjectsOf(X509_STORE* from, X509_STORE* to) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(from);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
        if (X509* certificate = X509_OBJECT_get0_X509(object)) {
            X509_STORE_add_cert(to, certificate);
        } else if (X509_CRL* list = X509_OBJECT_get0_X509_CRL(object)) {
            X509_STORE_add_crl(to, list);
        }
    }
}

}  // namespace

std::shared_ptr<X509_STORE> TrustStores::storeFor(const std::vector<Certificate>& anchors) {
    const StoreHandle fromFile = defaultFileStore();
    StoreHandle store(X509_STORE_new(), X509_STORE_free);
    X509_LOOKUP* folder =
        store ? X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir()) : nullptr;
    X509_LOOKUP* uri = store ? X509_STORE_add_lookup(store.get(), X509_LOOKUP_store()) : nullptr;
    if (!fromFile || folder == nullptr || uri == nullptr) {
        return nullptr;
    }
    // The rest of what X509_STORE_set_default_paths does: look-ups that read the default folder
    // and store when a verification asks for a name (a missing one is no failure).
    X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT);
    X509_LOOKUP_add_store(uri, nullptr);
    ERR_clear_error();
    addObjectsOf(fromFile.get(), store.get());
    for (const auto& anchor : anchors) {
        X509_STORE_add_cert(store.get(), anchor.handle());  // one already there is no failure
    }
    return store;
}

}  // namespace orvo::detail
