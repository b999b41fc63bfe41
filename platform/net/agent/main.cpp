// orvo-transfer-agent <transfer folder>: carries out the uploads of one background session
// identifier (see platform/net/TransferAgent.h). Started by the first session that needs it; exits
// by itself once it has been idle for ORVO_NET_AGENT_IDLE_SECONDS (default 10) seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/net/TransferAgent.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvo-transfer-agent <transfer folder>\n");
        return 2;
    }
    const char* idle = std::getenv("ORVO_NET_AGENT_IDLE_SECONDS");
    const double seconds = idle != nullptr && std::atof(idle) > 0 ? std::atof(idle) : 10.0;
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(seconds));
    return orvo::net::detail::TransferAgent(argv[1], limit).run();
}
