// orvo::net::detail::AgentLauncher (internal to platform/net): finds and starts the transfer
// agent executable for a background session.
//
// The executable is ORVO_NET_TRANSFER_AGENT when set; else, from the folder of this library, the
// installed agent (libexec/orvo/orvo-transfer-agent of the same prefix) when it is there, else
// "../bin/orvo-transfer-agent" as the build tree lays it out. launch() starts it detached from the
// calling process (its own session, not a child of the caller, standard input and output on
// /dev/null, standard error appended to "agent.log" in the transfer folder), with the caller's
// environment and the effective NetworkSettings. Thread-safe.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace orvo::net::detail {

class AgentLauncher {
public:
    static std::string executablePath();
    static Status launch(const std::string& folder);
};

}  // namespace orvo::net::detail
