// OpenSSL's state stays until the process is gone. By default OpenSSL frees its providers, tables
// and error state from an exit handler, while queue threads may still be inside it (a connection
// reading its certificate authorities, a digest, a handshake): they would then read freed memory
// as the process ends. Asked for before anything else in the process initialises OpenSSL, the
// library registers no such handler; the memory goes with the process.
#include <openssl/crypto.h>

namespace {

[[maybe_unused]] const int kOpenSslKeptAtExit =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

}  // namespace
