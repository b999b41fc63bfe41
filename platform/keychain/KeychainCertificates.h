// Certificate items of orvo::Keychain (internal to platform/keychain, declared for Keychain.cpp).
//
// A certificate item may be added with its certificate as the value reference
// (kKeychainValueRef: the certificate's DER bytes): the keychain keeps those bytes as the item's
// value data and, when the item has no label, labels it with the certificate's subject summary.
// A search with kKeychainReturnRef answers the value reference (with the attributes when those
// are asked too). Bytes that are not one certificate make the add kKeychainBadParameter.
#pragma once

#include <optional>

#include "platform/core/Value.h"

namespace orvo {

inline constexpr const char* kKeychainValueRef = "valueRef";
inline constexpr const char* kKeychainReturnRef = "returnRef";

namespace keychain {

// The item as it is stored; none for a value reference that is not a certificate.
std::optional<Dictionary> storedFormOf(const Dictionary& attributes);
// The value reference of a stored item, for answers that ask for it.
std::optional<Value> valueReferenceOf(const Dictionary& storedItem);

}  // namespace keychain
}  // namespace orvo
