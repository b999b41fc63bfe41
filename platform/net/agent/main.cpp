// orvo-transfer-agent <transfer folder>: carries out the uploads of one background session
// identifier (see platform/net/detail/TransferAgent.h). Started by the first session that needs it;
// exits by itself once its last session has gone and no upload runs, or when no session has come
// for ORVO_NET_AGENT_IDLE_SECONDS (default 10) seconds.
#include <chrono>
#include <cstdlib>

#include "platform/core/ProgramOptions.h"
#include "platform/net/detail/ConnectionAuthorities.h"
#include "platform/net/detail/TransferAgent.h"

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "orvo-transfer-agent", "<transfer folder>",
        "Carries out the uploads of one background session identifier, whose journal and socket\n"
        "are in the folder. Started by the first session that needs it; exits once its last\n"
        "session has gone and no upload runs, or when no session has come for\n"
        "ORVO_NET_AGENT_IDLE_SECONDS (default 10) seconds.");
    options.operands(1, 1);
    if (const auto exitStatus = options.parse(argc, argv)) {
        return *exitStatus;
    }
    // Read while the agent starts and waits for its first upload, not on the upload's connection.
    orvo::net::detail::ConnectionAuthorities::readAhead();
    const char* idle = std::getenv("ORVO_NET_AGENT_IDLE_SECONDS");
    const double seconds = idle != nullptr && std::atof(idle) > 0 ? std::atof(idle) : 10.0;
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(seconds));
    return orvo::net::detail::TransferAgent(options.operandValues()[0], limit).run();
}
