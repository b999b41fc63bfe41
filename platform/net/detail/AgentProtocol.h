// orvo::net::detail agent protocol (internal to platform/net): what a background session and its
// transfer agent say to each other over a MessageChannel, and how values travel in it.
//
// Session to agent, each a JSON object with "op":
//   {"op": "hello", "seq": n, "version": v}  reply {"seq": n, "version": v, "tasks": [record, ...]}
//        (an agent speaking another version answers {"seq": n, "version": its own} and no tasks)
//   {"op": "create", "seq": n, "request": r, "file": p} reply {"seq": n, "task": id}
//   {"op": "tasks", "seq": n}                          reply {"seq": n, "tasks": [record, ...]}
//   {"op": "resume", "task": id}, {"op": "cancel", "task": id}
//   {"op": "ack", "task": id}       the completion of the task reached the app: forget the task
// Agent to sessions, each with "event", sent to every connected session:
//   {"event": "progress", "task": id, "sent": n, "total": n}
//   {"event": "complete", "task": id, "record": record}
// A record (TransferJournal.h) is {"id", "request", "file", "state", "sent", "total"} and, once
// completed, "result": {"error": e} or {"response": r}. Requests are {"url", "method",
// "headers"}, replies {"url", "status", "headers"}, errors {"domain", "code", "userInfo"}.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Value.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/UrlRequest.h"

namespace orvo::net::detail {

// "<device root>/var/mobile/Library/Transfers/<identifier>".
std::string transferFolderFor(const std::string& identifier);
inline constexpr std::int64_t kAgentProtocolVersion = 1;

// The socket file of the agent serving `folder`, and the file its agent holds locked.
std::string agentSocketPath(const std::string& folder);
std::string agentLockPath(const std::string& folder);
// True when `folder` is a folder (not a link) of the current user that no one else may enter;
// one of the user's own that others could enter is made 0700 first.
bool isPrivateFolder(const std::string& folder);

// The request's idle time-out: its "timeout" member (seconds), 60 s when absent, not a positive
// number or not a number, and at most a week.
Clock::Duration idleTimeoutOf(const Value& request);

Value requestToValue(const UrlRequest& request);
std::optional<UrlRequest> requestFromValue(const Value& value);
Value responseToValue(const HttpResponse& response);
std::optional<HttpResponse> responseFromValue(const Value& value);
Value errorToValue(const Error& error);
std::optional<Error> errorFromValue(const Value& value);

// Readers of message members; empty when absent or of another kind.
std::optional<std::int64_t> integerMember(const Dictionary& message, std::string_view key);
std::optional<std::string> textMember(const Dictionary& message, std::string_view key);

}  // namespace orvo::net::detail
