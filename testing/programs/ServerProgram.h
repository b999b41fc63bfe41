// What the local servers' programs share: their host operands and their wait for a stop signal.
#pragma once

#include <csignal>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace orvo::testing {

// The host names given from the operand `first` on; "localhost" when there are none.
inline std::vector<std::string> hostOperands(const std::vector<std::string>& operands,
                                             std::size_t first) {
    std::vector<std::string> hosts(operands.begin() + std::min(operands.size(), first),
                                   operands.end());
    if (hosts.empty()) {
        hosts.push_back("localhost");
    }
    return hosts;
}

// SIGINT and SIGTERM, blocked from construction on in this thread and in every thread it starts
// afterwards (make it before the server), so that wait() receives them.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    }

    void wait() const {
        int received = 0;
        sigwait(&signals_, &received);
    }

private:
    sigset_t signals_;
};

}  // namespace orvo::testing
