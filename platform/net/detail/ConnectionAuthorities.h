// orvo::net::detail::ConnectionAuthorities (internal to platform/net): the certificate authorities
// that each TLS connection of the engine trusts, read from their files once.
//
// A connection trusts what curl reads for it by default: the certificate authority file and
// folder curl was built with, plus the extra certificate authority's PEM file (NetworkSettings)
// when there is one. Reading a file of authorities costs more than a handshake, so each file is
// read once, and again when it changes (path, device, inode, size and modification time): the
// default file through AuthorityFiles (shared with the process's trust checks), the extra one
// here. storeFor() makes every connection a store of its own from what was read: the file's
// certificates and revocation lists, a look-up in the folder (read when a verification asks for a
// name) and the extra authority's certificates. It gives none when the default file holds no
// certificate or the extra authority's file cannot be opened, as curl's own reading fails then.
//
// readAhead() starts reading curl's default authority file on a thread of its own, once per
// process, so that the process's first TLS connection or trust check finds it read: a session
// made, or a transfer agent started, is about to need it. The process's exit waits for that
// thread, so that it is never inside OpenSSL or curl while they are torn down.
//
// Any thread may call both; the caller owns the store storeFor() gives.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/Mutex.h"

struct x509_store_st;

namespace orvo::net::detail {

class ConnectionAuthorities {
public:
    // The default file and folder; none where curl has none.
    ConnectionAuthorities(std::optional<std::string> file, std::optional<std::string> folder);

    x509_store_st* storeFor(const std::optional<std::string>& extraAuthority);
    static void readAhead();

private:
    struct Read {
        std::string stamp;
        std::shared_ptr<x509_store_st> objects;  // never verifies, so never changes once read
    };

    std::shared_ptr<x509_store_st> extraFile(const std::string& path);

    const std::optional<std::string> file_;
    const std::optional<std::string> folder_;
    Mutex mutex_;
    std::map<std::string, Read> extras_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo::net::detail
