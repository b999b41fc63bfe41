/*
 * Keeps parsed authority files in one process-wide map. read() resolves the path, stamps the file
 * and then, under one mutex, hands out the kept store if the stamp still matches or parses the
 * file anew. copyInto() lets a caller take the objects into its own store and leaves the shared
 * one as it was.
 */
#include "platform/security/AuthorityFiles.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

using StoreHandle = std::shared_ptr<X509_STORE>;

struct Read {
    std::string stamp;
    StoreHandle objects;
};

struct Kept {
    Mutex mutex;
    std::map<std::string, Read> byPath ORVO_GUARDED_BY(mutex);  // by canonical path
};

Kept& kept() {
    static auto* const files = new Kept;  // never freed: see the header
    return *files;
}

StoreHandle readFile(const std::string& path) {
    StoreHandle store(X509_STORE_new(), X509_STORE_free);
    if (!store || X509_STORE_load_file(store.get(), path.c_str()) != 1) {
        // A failed load leaves entries in the thread's OpenSSL error queue, which a later call on
        // the same thread could take for its own.
        ERR_clear_error();
        return nullptr;
    }
    return store;
}

}  // namespace

std::shared_ptr<X509_STORE> AuthorityFiles::read(const std::string& path) {
    std::error_code failed;
    const std::string canonical = std::filesystem::canonical(path, failed).string();
    // Taken before the file is read: if the file changes in between, the stamp kept is the old one
    // and the next call reads again.
    std::string stamp = failed ? std::string() : stampOf(canonical);
    if (stamp.empty()) {
        return nullptr;
    }
    Kept& files = kept();
    MutexLock lock(files.mutex);
    if (const auto it = files.byPath.find(canonical);
        it != files.byPath.end() && it->second.stamp == stamp) {
        return it->second.objects;
    }
    // Drops the whole map, not just the oldest entry. Callers that still hold a store keep it
    // alive through their shared pointer.
    if (files.byPath.size() >= kMostKept) {
        files.byPath.clear();
    }
    StoreHandle objects = readFile(canonical);
    // A failed read is not kept, so the next call tries again.
    if (objects) {
        files.byPath[canonical] = Read{std::move(stamp), objects};
    }
    return objects;
}

void AuthorityFiles::copyInto(X509_STORE* from, X509_STORE* to) {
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

// What says that a file is the one read before; empty when there is no such file.
std::string AuthorityFiles::stampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return std::to_string(status.st_dev) + ' ' + std::to_string(status.st_ino) + ' ' +
           std::to_string(status.st_size) + ' ' + std::to_string(status.st_mtim.tv_sec) + '.' +
           std::to_string(status.st_mtim.tv_nsec);
}

}  // namespace orvo
