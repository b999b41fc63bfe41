#include "platform/security/detail/TrustStores.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::detail {

namespace {

struct Kept {
    Mutex mutex;
    std::string systemStamp;                                       // guarded by mutex
    std::map<std::string, std::shared_ptr<X509_STORE>> byAnchors;  // guarded by mutex
};

Kept& kept() {
    static auto* const stores = new Kept;  // never freed: see the header
    return *stores;
}

const char* fromEnvironmentOr(const char* variable, const char* otherwise) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : otherwise;
}

// What says that the system's authorities are the ones a kept store read.
std::string systemAuthorityStamp() {
    const std::string file =
        fromEnvironmentOr(X509_get_default_cert_file_env(), X509_get_default_cert_file());
    std::string stamp =
        file + '\n' +
        fromEnvironmentOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir()) + '\n';
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        stamp += std::to_string(status.st_dev) + ' ' + std::to_string(status.st_ino) + ' ' +
                 std::to_string(status.st_size) + ' ' + std::to_string(status.st_mtim.tv_sec) +
                 '.' + std::to_string(status.st_mtim.tv_nsec);
    }
    return stamp;
}

std::string anchorsKey(const std::vector<Certificate>& anchors) {
    std::string key;
    for (const auto& anchor : anchors) {
        key += std::to_string(anchor.der().size()) + ':';
        key.append(anchor.der().begin(), anchor.der().end());
    }
    return key;
}

std::shared_ptr<X509_STORE> newStore(const std::vector<Certificate>& anchors) {
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
        return nullptr;
    }
    for (const auto& anchor : anchors) {
        X509_STORE_add_cert(store.get(), anchor.handle());  // one already there is no failure
    }
    return store;
}

}  // namespace

std::shared_ptr<X509_STORE> TrustStores::storeFor(const std::vector<Certificate>& anchors) {
    const std::string stamp = systemAuthorityStamp();
    std::string key = anchorsKey(anchors);
    Kept& stores = kept();
    MutexLock lock(stores.mutex);
    if (stores.systemStamp != stamp) {
        stores.byAnchors.clear();
        stores.systemStamp = stamp;
    }
    if (const auto it = stores.byAnchors.find(key); it != stores.byAnchors.end()) {
        return it->second;
    }
    if (stores.byAnchors.size() >= kMostKept) {
        stores.byAnchors.clear();
    }
    auto store = newStore(anchors);
    if (store) {
        stores.byAnchors.emplace(std::move(key), store);
    }
    return store;
}

}  // namespace orvo::detail
