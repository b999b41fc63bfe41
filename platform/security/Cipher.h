// orvo::Cipher: one-shot symmetric encryption and decryption (AES-128, DES, triple DES, RC4)
// computed by OpenSSL 3.
//
// crypt() runs one whole buffer through a cipher into a caller-supplied output buffer and reports
// the bytes produced. The block ciphers run in CBC mode with an all-zero initialisation vector,
// or in ECB mode with kEcbMode; kPkcs7Padding pads on encryption and checks and strips the
// padding on decryption. Without padding the input must be a whole number of blocks. RC4 is a
// stream cipher: options do not apply, the key may be 1 to 256 bytes, and encryption and
// decryption are the same operation. Single DES and RC4 come from OpenSSL's legacy provider,
// which is loaded (once, into a library context of its own) only for them.
//
// Output space: the input length for decryption and for RC4, plus one block for encryption with
// padding. Failures are a non-zero Status and nothing is thrown.
//
// Threads: any thread, concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvo {

class Cipher {
public:
    enum class Algorithm { Aes128, Des, TripleDes, Rc4 };
    enum class Operation { Encrypt, Decrypt };

    // Option bits.
    static constexpr std::uint32_t kPkcs7Padding = 1;
    static constexpr std::uint32_t kEcbMode = 2;

    enum class Status : int {
        Success = 0,
        ParamError = -1,      // a key of the wrong size, or an input too large for the library
        BufferTooSmall = -2,  // the output buffer cannot hold the result
        AlignmentError = -3,  // input not a whole number of blocks where it must be
        DecodeError = -4,     // decryption found no valid padding
        LibraryError = -5,    // the cipher library failed or does not offer the algorithm
    };

    static Status crypt(Operation operation, Algorithm algorithm, std::uint32_t options,
                        std::span<const std::uint8_t> key, std::span<const std::uint8_t> input,
                        std::span<std::uint8_t> output, std::size_t* produced);

    // Key size and block size in bytes (RC4: 0 for both, its key size varies).
    static std::size_t keySize(Algorithm algorithm);
    static std::size_t blockSize(Algorithm algorithm);
};

}  // namespace orvo
