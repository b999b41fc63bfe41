// String encryption under a pass text: triple DES (encrypt-decrypt-encrypt, ECB, no padding) run
// as three single-DES steps, keyed with bytes 0-7 of the key data, the shared middle key, and
// bytes 8-15 of the key data. The string functions take the key data from the MD5 digest of the
// pass text (HXFMD5) and first spread the text over an obscured buffer (HXFEncodeObscuredString)
// of twice its length rounded up to 8 bytes, so the cipher text is a multiple of 16 bytes; its
// string form is Base64. There is no integrity check: a wrong pass text gives wrong text or none.
//
// The shared middle key is a setting: the preference kHXCPreferencesKeySharedKey in the library's
// domain (kHXFLogPreferencesAppID, current user, any host), read from the preference store
// whatever the home-directory access switch says, as 8 bytes of data or exactly 16 hexadecimal
// digits; without the setting it is kHXCDefaultSharedKey, the key every reader of data written so
// far uses. A setting of any other form is refused with an ERROR-kind message and leaves no key,
// so encryption and decryption fail rather than use another key. Each step copies the key into a
// fresh buffer wiped right after use; the copies made while reading the setting are wiped too.
//
// Failures are none with at most one ERROR-kind message per function level. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "sso/core/HXFTypes.h"

inline constexpr const char* kHXCPreferencesKeySharedKey = "HXCSharedKey";
inline constexpr std::array<std::uint8_t, 8> kHXCDefaultSharedKey = {0x5C, 0x2E, 0x91, 0xB7,
                                                                     0x04, 0xD3, 0x68, 0xEA};

// The buffer becomes the 8-byte middle key, or empty for a setting that is no key.
void HXCFillSharedKey(orvo::Data& buffer);
// An 8-byte buffer is zeroed and cut to length 0; other lengths are left alone.
void HXCClearSharedKey(orvo::Data& buffer);

// Key data of at least 16 bytes (further bytes are ignored); data a non-empty multiple of 8 bytes.
std::optional<orvo::Data> HXCEncryptData(HXFBytes data, HXFBytes keyData);
std::optional<orvo::Data> HXCDecryptData(HXFBytes data, HXFBytes keyData);

std::optional<orvo::Data> HXCEncryptStringAsData(HXFText text, HXFText passText);
std::optional<std::string> HXCEncryptString(HXFText text, HXFText passText);
std::optional<std::string> HXCDecryptString(HXFText base64, HXFText passText);
