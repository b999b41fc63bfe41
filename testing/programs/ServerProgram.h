// What the local servers' programs share: their host operands, the files they write and their
// wait for a stop signal.
#pragma once

#include <csignal>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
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

// Writes the text to the file at the path (a certificate the user asked for); false, with a
// message naming the program and the path on standard error, when it cannot.
inline bool writeFileOrSay(const char* program, const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return false;
    }
    return true;
}

// Makes the folder (and its parents) unless it exists; false, with a message, when it cannot.
inline bool makeFolderOrSay(const char* program, const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path, error)) {
        std::fprintf(stderr, "%s: cannot make the folder %s\n", program, path.c_str());
        return false;
    }
    return true;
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
