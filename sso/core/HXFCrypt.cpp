/*
 * Runs each block cipher through one shared routine that checks the input, reserves output space,
 * calls the platform cipher and trims the result. The public functions differ only in the request
 * they build: algorithm, key size, block size, direction and option bits. RC4 bypasses that
 * routine, since a stream cipher has neither blocks nor padding. No state is kept between calls.
 */
#include "sso/core/HXFCrypt.h"

#include <new>

#include "sso/core/HXFLog.h"

namespace {

using orvo::Cipher;

// Key size and block size are separate fields because they differ for triple DES, and the data
// length is checked against the block size alone.
struct CryptRequest {
    Cipher::Algorithm algorithm;
    std::size_t keySize;
    std::size_t blockSize;
    bool encrypt;
    HXFCryptOptions options;
};

// None becomes an empty span, so absent data is refused by the same check as empty data, and an
// absent key fails as a key of length 0. The span only refers to the caller's bytes.
std::span<const std::uint8_t> bytesOf(HXFBytes bytes) {
    return bytes.value_or(std::span<const std::uint8_t>());
}

// Output space of the input length plus one block, or none when it cannot be had.
std::optional<orvo::Data> outputSpace(std::size_t size) {
    try {
        // Running out of memory becomes none here, so that the caller can log it like its other
        // failures.
        return orvo::Data(size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<orvo::Data> HXFCrypt_Process(HXFBytes data, HXFBytes key,
                                           const CryptRequest& request) {
    const char* direction = request.encrypt ? "encrypt" : "decrypt";
    const char* process = request.encrypt ? "encryption" : "decryption";
    const auto input = bytesOf(data);
    if (input.empty()) {
        HXF_LOG_ERROR("Attempt to %@ data with zero size", direction);
        return std::nullopt;
    }
    if (bytesOf(key).size() != request.keySize) {
        HXF_LOG_ERROR("Attempt to %@ data with incorrect key", direction);
        return std::nullopt;
    }
    // With PKCS#7 padding, data of any non-zero length may be encrypted: 20 bytes under AES are
    // filled up to 32.
    if ((request.options & kHXFCryptOptionPKCS7Padding) == 0 &&
        input.size() % request.blockSize != 0) {
        HXF_LOG_ERROR("Attempt to %@ data with incorrect size", direction);
        return std::nullopt;
    }
    // PKCS#7 adds between 1 byte and a whole block, so one extra block is enough: 16 bytes under
    // AES grow to 32, which fills this buffer exactly.
    auto output = outputSpace(input.size() + request.blockSize);
    if (!output) {
        HXF_LOG_ERROR("Unknown error has been occured during %@ process", process);
        return std::nullopt;
    }
    std::size_t produced = 0;
    const auto status =
        Cipher::crypt(request.encrypt ? Cipher::Operation::Encrypt : Cipher::Operation::Decrypt,
                      request.algorithm, request.options, bytesOf(key), input, *output, &produced);
    if (status != Cipher::Status::Success) {
        HXF_LOG_ERROR("Error with code %d has been occured during %@ process",
                      static_cast<int>(status), process);
        return std::nullopt;
    }
    // The buffer is at least a block longer than unpadded output, so without this cut the result
    // would end in unused zero bytes.
    output->resize(produced);
    return output;
}

CryptRequest des(bool encrypt, HXFCryptOptions options) {
    return {Cipher::Algorithm::Des, kHXFDES_ECB_KeySizeAndDataMultiple,
            kHXFDES_ECB_KeySizeAndDataMultiple, encrypt, options};
}

// The key has 24 bytes but the blocks have 8, so 40 bytes of data are accepted although 40 is no
// multiple of 24.
CryptRequest tripleDes(bool encrypt, HXFCryptOptions options) {
    return {Cipher::Algorithm::TripleDes, kHXF3DES_KeySizeAndDataMultiple,
            kHXFDES_ECB_KeySizeAndDataMultiple, encrypt, options};
}

CryptRequest aes128(bool encrypt, HXFCryptOptions options) {
    return {Cipher::Algorithm::Aes128, kHXFAES128_KeySizeAndDataMultiple,
            kHXFAES128_KeySizeAndDataMultiple, encrypt, options};
}

}  // namespace

orvo::Data HXFRC4Encode(HXFBytes data, HXFBytes key) {
    const auto input = bytesOf(data);
    orvo::Data output(input.size());
    std::size_t produced = 0;
    // One operation serves both directions because RC4 combines the data with a key stream by XOR,
    // and applying it twice restores the data.
    const auto status = Cipher::crypt(Cipher::Operation::Encrypt, Cipher::Algorithm::Rc4, 0,
                                      bytesOf(key), input, output, &produced);
    if (status != Cipher::Status::Success) {
        HXF_LOG_ERROR("Error with code %d has been occured during RC4 process",
                      static_cast<int>(status));
    }
    return output;
}

// Without padding the output is as long as the input, so the result can go straight into another
// DES step.
std::optional<orvo::Data> HXFDES_ECB_Encrypt(HXFBytes data, HXFBytes key) {
    return HXFCrypt_Process(data, key, des(true, kHXFCryptOptionECBMode));
}

std::optional<orvo::Data> HXFDES_ECB_Decrypt(HXFBytes data, HXFBytes key) {
    return HXFCrypt_Process(data, key, des(false, kHXFCryptOptionECBMode));
}

std::optional<orvo::Data> HXF3DES_CBC_Encrypt(HXFBytes data, HXFBytes key,
                                              HXFCryptOptions options) {
    return HXFCrypt_Process(data, key, tripleDes(true, options));
}

// Options of 0 mean CBC without padding: if the data was padded before encryption, the padding
// bytes stay at the end of the result.
std::optional<orvo::Data> HXF3DES_CBC_Decrypt(HXFBytes data, HXFBytes key) {
    return HXFCrypt_Process(data, key, tripleDes(false, 0));
}

std::optional<orvo::Data> HXFAES128_CBC_Encrypt(HXFBytes data, HXFBytes key,
                                                HXFCryptOptions options) {
    return HXFCrypt_Process(data, key, aes128(true, options));
}

std::optional<orvo::Data> HXFAES128_CBC_Decrypt(HXFBytes data, HXFBytes key) {
    return HXFCrypt_Process(data, key, aes128(false, 0));
}

// The mode bit is added to whatever the caller passes: PKCS#7 padding (1) becomes 3, and 0 becomes
// 2.
std::optional<orvo::Data> HXFAES128_ECB_Encrypt(HXFBytes data, HXFBytes key,
                                                HXFCryptOptions options) {
    return HXFCrypt_Process(data, key, aes128(true, options | kHXFCryptOptionECBMode));
}

// Pass the padding option used for encryption, since without it the padding is returned as part of
// the data.
std::optional<orvo::Data> HXFAES128_ECB_Decrypt(HXFBytes data, HXFBytes key,
                                                HXFCryptOptions options) {
    return HXFCrypt_Process(data, key, aes128(false, options | kHXFCryptOptionECBMode));
}
