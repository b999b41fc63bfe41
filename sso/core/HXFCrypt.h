// Block and stream ciphers over byte buffers (foundation functions), computed by orvo::Cipher.
//
// The block-cipher functions check, in this order, and refuse with an ERROR-kind message:
// empty data ("Attempt to encrypt data with zero size"), a key of the wrong size ("... with
// incorrect key"), and, without PKCS#7 padding, data that is not a whole number of blocks
// ("... with incorrect size"); a cipher failure is logged with its status ("Error with code %d
// has been occured during encryption process"). The result holds exactly the bytes produced.
// CBC mode uses an all-zero initialisation vector. These are the wire formats of the
// single-sign-on server: AES-128 ECB with PKCS#7 padding for tokens, single DES ECB for the
// string encryption. HXFRC4Encode returns a buffer of the data's length in every case (logging a
// cipher failure) and both encrypts and decrypts. Any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/Value.h"
#include "platform/security/Cipher.h"
#include "sso/core/HXFTypes.h"

inline constexpr std::uint64_t kHXFDES_ECB_KeySizeAndDataMultiple = 8;
inline constexpr std::uint64_t kHXF3DES_KeySizeAndDataMultiple = 24;
inline constexpr std::uint64_t kHXFAES128_KeySizeAndDataMultiple = 16;

// Cipher options: bit 0 PKCS#7 padding, bit 1 ECB mode (else CBC).
using HXFCryptOptions = std::uint32_t;
inline constexpr HXFCryptOptions kHXFCryptOptionPKCS7Padding = orvo::Cipher::kPkcs7Padding;
inline constexpr HXFCryptOptions kHXFCryptOptionECBMode = orvo::Cipher::kEcbMode;

orvo::Data HXFRC4Encode(HXFBytes data, HXFBytes key);

std::optional<orvo::Data> HXFDES_ECB_Encrypt(HXFBytes data, HXFBytes key);  // no padding
std::optional<orvo::Data> HXFDES_ECB_Decrypt(HXFBytes data, HXFBytes key);  // no padding
std::optional<orvo::Data> HXF3DES_CBC_Encrypt(HXFBytes data, HXFBytes key, HXFCryptOptions options);
std::optional<orvo::Data> HXF3DES_CBC_Decrypt(HXFBytes data, HXFBytes key);  // CBC, no padding
std::optional<orvo::Data> HXFAES128_CBC_Encrypt(HXFBytes data, HXFBytes key,
                                                HXFCryptOptions options);
std::optional<orvo::Data> HXFAES128_CBC_Decrypt(HXFBytes data, HXFBytes key);  // CBC, no padding
std::optional<orvo::Data> HXFAES128_ECB_Encrypt(HXFBytes data, HXFBytes key,
                                                HXFCryptOptions options);  // options plus ECB
std::optional<orvo::Data> HXFAES128_ECB_Decrypt(HXFBytes data, HXFBytes key,
                                                HXFCryptOptions options);  // options plus ECB
