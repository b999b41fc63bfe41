/*
 * Runs one whole buffer through an OpenSSL cipher. crypt() folds the option bits into a Request,
 * checkSizes() settles every size question before the output is touched, and run() picks the
 * cipher, prepares a context and does the work. The size rules rest on keySize() and blockSize(),
 * where a block size of 0 marks the stream cipher. The cipher objects are shared by all calls,
 * while each call has a context of its own.
 */
#include "platform/security/Cipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <climits>
#include <memory>
#include <mutex>

namespace orvo {
namespace {

using Status = Cipher::Status;
using Algorithm = Cipher::Algorithm;

constexpr std::size_t kRc4MaxKeySize = 256;

// Fetched once and kept for the life of the process (fetched ciphers are shared between threads).
struct Ciphers {
    EVP_CIPHER* aes128Ecb = nullptr;
    EVP_CIPHER* aes128Cbc = nullptr;
    EVP_CIPHER* desEcb = nullptr;
    EVP_CIPHER* desCbc = nullptr;
    EVP_CIPHER* tripleDesEcb = nullptr;
    EVP_CIPHER* tripleDesCbc = nullptr;
    EVP_CIPHER* rc4 = nullptr;
};

// The initialiser of the static runs once, even when several threads arrive first together. A
// cipher that could not be fetched stays null for the life of the process, and run() reports it as
// LibraryError.
const Ciphers& ciphers() {
    static const Ciphers* loaded = [] {
        auto* c = new Ciphers();
        c->aes128Ecb = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
        c->aes128Cbc = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
        c->tripleDesEcb = EVP_CIPHER_fetch(nullptr, "DES-EDE3-ECB", nullptr);
        c->tripleDesCbc = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
        // The legacy provider serves only single DES and RC4, from its own library context, so
        // that nothing else in the process picks a legacy implementation.
        OSSL_LIB_CTX* legacy = OSSL_LIB_CTX_new();
        // Without the legacy provider only these three stay null; AES and triple DES still work.
        if (legacy != nullptr && OSSL_PROVIDER_load(legacy, "legacy") != nullptr) {
            c->desEcb = EVP_CIPHER_fetch(legacy, "DES-ECB", nullptr);
            c->desCbc = EVP_CIPHER_fetch(legacy, "DES-CBC", nullptr);
            c->rc4 = EVP_CIPHER_fetch(legacy, "RC4", nullptr);
        }
        return c;
    }();
    return *loaded;
}

// RC4 has no modes, so ecb plays no part in its choice.
const EVP_CIPHER* cipherFor(Algorithm algorithm, bool ecb) {
    const Ciphers& c = ciphers();
    switch (algorithm) {
        case Algorithm::Aes128:
            return ecb ? c.aes128Ecb : c.aes128Cbc;
        case Algorithm::Des:
            return ecb ? c.desEcb : c.desCbc;
        case Algorithm::TripleDes:
            return ecb ? c.tripleDesEcb : c.tripleDesCbc;
        case Algorithm::Rc4:
            return c.rc4;
    }
    return nullptr;
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// The spans only point at the caller's buffers, which must last until crypt() returns. For RC4
// both flags are already false here.
struct Request {
    Cipher::Operation operation;
    Algorithm algorithm;
    bool padding;
    bool ecb;
    std::span<const std::uint8_t> key;
    std::span<const std::uint8_t> input;
};

// The order of the checks decides which status a caller sees when several things are wrong: key or
// input size first, then alignment, then output space.
Status checkSizes(const Request& r, std::size_t outputSize) {
    const std::size_t block = Cipher::blockSize(r.algorithm);
    // keySize() gives 0 for RC4, so its key is checked against a range instead.
    const bool keyFits = r.algorithm == Algorithm::Rc4
                             ? !r.key.empty() && r.key.size() <= kRc4MaxKeySize
                             : r.key.size() == Cipher::keySize(r.algorithm);
    // OpenSSL counts bytes in int. The two spare blocks keep the padded length, and the sum that
    // run() adds up, within that type.
    if (!keyFits || r.input.size() > INT_MAX - 2 * block) {
        return Status::ParamError;
    }
    // Testing for 0 first keeps RC4 from dividing by zero.
    const bool whole = block == 0 || r.input.size() % block == 0;
    if (!whole && (!r.padding || r.operation == Cipher::Operation::Decrypt)) {
        return Status::AlignmentError;
    }
    // Padding adds at least one byte, so whole blocks still grow by one block: with AES, 20 bytes
    // need (20 / 16 + 1) * 16 = 32, 16 bytes also need 32, and empty input needs 16. Decryption
    // asks for the full input length although stripping the padding makes the result shorter.
    const bool grows = r.padding && block != 0 && r.operation == Cipher::Operation::Encrypt;
    const std::size_t needed = grows ? (r.input.size() / block + 1) * block : r.input.size();
    return outputSize < needed ? Status::BufferTooSmall : Status::Success;
}

Context initialised(const Request& r, const EVP_CIPHER* cipher) {
    static constexpr std::array<std::uint8_t, EVP_MAX_IV_LENGTH> kZeroVector{};
    Context context(EVP_CIPHER_CTX_new());
    const int encrypt = r.operation == Cipher::Operation::Encrypt ? 1 : 0;
    // The cipher is set first without a key, because an RC4 key length must be known before the
    // key is read. With a 5-byte key, the default length of 16 would read past its end.
    if (!context ||
        EVP_CipherInit_ex2(context.get(), cipher, nullptr, nullptr, encrypt, nullptr) != 1) {
        return nullptr;
    }
    if (r.algorithm == Algorithm::Rc4 &&
        EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(r.key.size())) != 1) {
        return nullptr;
    }
    // The null cipher keeps the one already set. Padding is on by default in a new context, so it
    // has to be switched off explicitly when not wanted.
    if (EVP_CipherInit_ex2(context.get(), nullptr, r.key.data(), kZeroVector.data(), encrypt,
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), r.padding ? 1 : 0) != 1) {
        return nullptr;
    }
    return context;
}

Status run(const Request& r, std::span<std::uint8_t> output, std::size_t* produced) {
    const EVP_CIPHER* cipher = cipherFor(r.algorithm, r.ecb);
    const Context context = cipher != nullptr ? initialised(r, cipher) : nullptr;
    if (!context) {
        return Status::LibraryError;
    }
    int updated = 0;
    // Empty input skips the update, but the final step still runs: with padding, encryption then
    // yields one block of padding alone.
    if (!r.input.empty() && EVP_CipherUpdate(context.get(), output.data(), &updated, r.input.data(),
                                             static_cast<int>(r.input.size())) != 1) {
        return Status::LibraryError;
    }
    int finished = 0;
    // Writes after what the update produced. Encrypting 20 bytes with padded AES gives 16 from the
    // update and 16 from here.
    if (EVP_CipherFinal_ex(context.get(), output.data() + updated, &finished) != 1) {
        // The input is known to be whole blocks by now, so a failure here while decrypting with
        // padding means the padding is wrong or the input was empty. The output may already hold
        // decrypted blocks, but the count stays 0.
        return r.operation == Cipher::Operation::Decrypt && r.padding ? Status::DecodeError
                                                                      : Status::LibraryError;
    }
    *produced = static_cast<std::size_t>(updated + finished);
    return Status::Success;
}

}  // namespace

// produced must not be null: it is cleared before any check, so each failure leaves it at 0.
Cipher::Status Cipher::crypt(Operation operation, Algorithm algorithm, std::uint32_t options,
                             std::span<const std::uint8_t> key, std::span<const std::uint8_t> input,
                             std::span<std::uint8_t> output, std::size_t* produced) {
    *produced = 0;
    const bool block = algorithm != Algorithm::Rc4;
    const Request request{operation,
                          algorithm,
                          block && (options & kPkcs7Padding) != 0,
                          block && (options & kEcbMode) != 0,
                          key,
                          input};
    if (const Status status = checkSizes(request, output.size()); status != Status::Success) {
        return status;
    }
    return run(request, output, produced);
}

std::size_t Cipher::keySize(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::Aes128:
            return 16;
        case Algorithm::Des:
            return 8;
        case Algorithm::TripleDes:
            return 24;
        case Algorithm::Rc4:
            return 0;
    }
    return 0;
}

std::size_t Cipher::blockSize(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::Aes128:
            return 16;
        case Algorithm::Des:
        case Algorithm::TripleDes:
            return 8;
        case Algorithm::Rc4:
            return 0;
    }
    return 0;
}

}  // namespace orvo
