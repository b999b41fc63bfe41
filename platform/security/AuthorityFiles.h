// orvo::AuthorityFiles: PEM files of certificate authorities, each read once per process and read
// again when it changes.
//
// read(path) gives what the file holds (its certificates and revocation lists, as
// X509_STORE_load_file reads them) in a store that every caller of the process shares: the file is
// read again only when it is another file or has changed (its canonical path, device, inode, size
// or modification time differ from those of the last read), so the trust checks and the TLS
// connections of a process read the system's authority file once instead of once each (reading
// it costs more than a handshake). none when the file cannot be read or holds no certificate. The
// shared store is never changed and never verifies: copyInto() adds its objects to a store of the
// caller's own. At most kMostKept files are kept; past that, the others are read again when next
// asked for. stampOf(path) is what tells a file from the one read before (device, inode, size,
// modification time; empty when there is no such file), for callers keeping reads of their own.
//
// Threads: any thread may call every member. The kept stores live until the process is gone.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct x509_store_st;

namespace orvo {

class AuthorityFiles {
public:
    static constexpr std::size_t kMostKept = 8;

    static std::shared_ptr<x509_store_st> read(const std::string& path);
    static void copyInto(x509_store_st* from, x509_store_st* to);
    static std::string stampOf(const std::string& path);
};

}  // namespace orvo
