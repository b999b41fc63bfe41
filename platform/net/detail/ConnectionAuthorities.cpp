#include "platform/net/detail/ConnectionAuthorities.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/dispatch/MutexLock.h"
#include "platform/security/AuthorityFiles.h"

namespace orvo::net::detail {

namespace {

using StoreHandle = std::shared_ptr<X509_STORE>;

constexpr std::size_t kMostExtraFiles = 8;  // those past it are read again when next asked for

StoreHandle newStore() {
    return StoreHandle(X509_STORE_new(), X509_STORE_free);
}

// The certificates of the extra authority's PEM file, read up to the first that does not parse
// (the end of the file reads so); none when the file cannot be opened.
StoreHandle readExtraFile(const std::string& path) {
    StoreHandle store = newStore();
    BIO* file = store ? BIO_new_file(path.c_str(), "r") : nullptr;
    if (file == nullptr) {
        return nullptr;
    }
    while (X509* certificate = PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store.get(), certificate);  // one already there is no failure
        X509_free(certificate);
    }
    BIO_free(file);
    return store;
}

}  // namespace

ConnectionAuthorities::ConnectionAuthorities(std::optional<std::string> file,
                                             std::optional<std::string> folder)
    : file_(std::move(file)), folder_(std::move(folder)) {}

X509_STORE* ConnectionAuthorities::storeFor(const std::optional<std::string>& extraAuthority) {
    const StoreHandle fromFile = file_ ? AuthorityFiles::read(*file_) : newStore();
    const StoreHandle fromExtra = extraAuthority ? extraFile(*extraAuthority) : newStore();
    X509_STORE* store = X509_STORE_new();
    if (!fromFile || !fromExtra || store == nullptr ||
        (folder_ && X509_STORE_load_path(store, folder_->c_str()) != 1)) {
        X509_STORE_free(store);
        ERR_clear_error();
        return nullptr;
    }
    AuthorityFiles::copyInto(fromFile.get(), store);
    AuthorityFiles::copyInto(fromExtra.get(), store);
    ERR_clear_error();
    return store;
}

namespace {

// The reading thread, joined as the process exits: a thread still inside OpenSSL or curl while
// the process tears down its libraries would read freed memory.
struct ReadingAhead {
    Mutex mutex;
    std::thread thread ORVO_GUARDED_BY(mutex);
};

ReadingAhead& readingAhead() {
    static auto* const reading = new ReadingAhead;  // never freed: used from an exit handler
    return *reading;
}

void finishReadingAhead() {
    ReadingAhead& reading = readingAhead();
    MutexLock lock(reading.mutex);
    if (reading.thread.joinable()) {
        reading.thread.join();
    }
}

void readDefaultFile(bool initialiseCurl) {
    if (initialiseCurl) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
    CURL* probe = curl_easy_init();
    const char* file = nullptr;
    if (probe != nullptr && curl_easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK &&
        file != nullptr) {
        (void)AuthorityFiles::read(file);
    }
    curl_easy_cleanup(probe);
}

}  // namespace

// curl_global_init runs on the reading thread, beside the transfer engine's own, where curl allows
// it, else before the thread starts.
void ConnectionAuthorities::readAhead() {
    static std::once_flag once;
    std::call_once(once, [] {
        const bool threadSafe =
            (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_THREADSAFE) != 0;
        if (!threadSafe) {
            curl_global_init(CURL_GLOBAL_DEFAULT);
        }
        ReadingAhead& reading = readingAhead();
        MutexLock lock(reading.mutex);
        std::atexit(finishReadingAhead);
        reading.thread = std::thread(readDefaultFile, threadSafe);
    });
}

std::shared_ptr<X509_STORE> ConnectionAuthorities::extraFile(const std::string& path) {
    std::string stamp = AuthorityFiles::stampOf(path);
    MutexLock lock(mutex_);
    if (extras_.size() >= kMostExtraFiles && !extras_.contains(path)) {
        extras_.clear();
    }
    Read& read = extras_[path];
    if (!read.objects || read.stamp != stamp || stamp.empty()) {
        read = Read{std::move(stamp), readExtraFile(path)};
    }
    return read.objects;
}

}  // namespace orvo::net::detail
