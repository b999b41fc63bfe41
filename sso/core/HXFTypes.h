// Argument types of the foundation functions (HXF and HXC prefixes).
//
// A byte buffer or a text that may be absent ("none") is passed as an optional view; the views
// only borrow the caller's bytes for the duration of the call, so any orvo::Data, std::string or
// string literal can be passed directly and std::nullopt stands for none. Results are owned
// values (orvo::Data, std::string) wrapped in std::optional when they can be none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using HXFBytes = std::optional<std::span<const std::uint8_t>>;
using HXFText = std::optional<std::string_view>;

namespace passvane {

// An owned copy of an optional text (internal convenience).
inline std::optional<std::string> ownedText(HXFText text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace passvane
