// velmar-make-local-key: makes the local programme's single-sign-on key once, at build time.
//
//   velmar-make-local-key <C++ source output path>
//
// Writes a C++ source file (0600, replaced whole) that defines
// orvo::testing::localSignOnKeyPem() (testing/servers/LocalSignOnKey.h) as a fresh RSA-2048
// private key in PEM. Making an RSA key takes longer than the whole road of a report, so the
// local programme takes this one instead of making its own each run. Exit status 1 when the key
// or the file cannot be made.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/ProgramOptions.h"

namespace {

std::string newKeyPem() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !out ||
        PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1) {
        return {};
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string sourceFor(const std::string& pem) {
    return "// Made at build time by velmar-make-local-key; not to be edited or kept.\n"
           "#include \"testing/servers/LocalSignOnKey.h\"\n\n"
           "namespace orvo::testing {\n\n"
           "std::string_view localSignOnKeyPem() {\n"
           "    return R\"pem(" +
           pem +
           ")pem\";\n"
           "}\n\n"
           "}  // namespace orvo::testing\n";
}

// Writes the text to a new 0600 file beside the path, then renames it over the path.
bool writePrivately(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int failure = errno;
        ::unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "velmar-make-local-key", "<C++ source output path>",
        "Writes a C++ source file that defines the local programme's single-sign-on key, a fresh\n"
        "RSA-2048 private key, so that the local servers need not make one on each run.");
    options.operands(1, 1);
    if (const auto exitStatus = options.parse(argc, argv)) {
        return *exitStatus;
    }
    const std::string pem = newKeyPem();
    if (pem.empty()) {
        std::fprintf(stderr, "velmar-make-local-key: the RSA key could not be made\n");
        return 1;
    }
    if (!writePrivately(options.operandValues().front(), sourceFor(pem))) {
        std::perror("velmar-make-local-key: writing the source file");
        return 1;
    }
    return 0;
}
