// The exchange between the diagnostic-extension service and its runner program
// (orvo-diagext-runner), the process in which one request to an extension runs.
//
// The service starts the runner with the module's path as its operand ("--check" before it only
// loads the module and makes the provider). The runner's standard input carries the request: an
// 8-byte little-endian length and that many bytes of a binary property list holding the
// parameter dictionary. Standard input then stays open for as long as the service waits; when it
// reaches its end the service has gone and the runner ends at once. The answer goes to
// descriptor kAnswerDescriptor as one binary property list (a dictionary): "items", an array of
// {"path": text, "modified": seconds since 1970 (absent when unknown), "deleteOnAttach": bool},
// or "error", {"code": DiagnosticExtensionError, "description": text}. The module's own output
// goes to standard error.
//
// The container and the device root reach the runner through its environment (Sandbox.h,
// DeviceRoot.h).
//
// Stateless and thread-safe. Errors: the decoders give none for bytes that do not follow this
// form; they are bounded (kMaxRequestBytes, kMaxAnswerBytes, kMaxItems).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/diagext/AttachmentItem.h"

namespace orvo::diagext::runner {

inline constexpr int kAnswerDescriptor = 3;
inline constexpr std::size_t kMaxRequestBytes = 60 * 1024;  // fits a pipe's buffer
inline constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxItems = 10'000;
inline constexpr const char* kCheckOption = "check";

// One item as it crosses: AttachmentItem without the file system read.
struct WireItem {
    std::string path;
    std::optional<double> modified;
    bool deleteOnAttach = false;
};

struct Answer {
    std::vector<WireItem> items;
    std::optional<std::int64_t> errorCode;
    std::string errorDescription;
};

// Length-prefixed request; none when the parameters cannot be a property list or are too big.
std::optional<std::string> encodeRequest(const Dictionary& parameters);
std::optional<Dictionary> decodeRequestBody(const std::string& body);

std::optional<std::string> encodeAnswer(const Answer& answer);
std::optional<Answer> decodeAnswer(const std::string& bytes);

}  // namespace orvo::diagext::runner
