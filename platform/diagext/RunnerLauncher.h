// orvo::diagext::RunnerLauncher (internal to the service): starts the runner program for one
// request to an extension and waits for its answer (RunnerProtocol.h).
//
// The runner is started with posix_spawn (no shell), in the extension's container, with the
// caller's environment plus the device root and the container (so whatever the extension changes
// in its environment stays in its process), and no descriptor of the caller's but the standard
// ones and the answer's. A runner that has not answered when `timeout` has
// passed on orvo::Clock is killed; one that crashes, is killed or answers what cannot be read
// gives an Error in kDiagnosticExtensionErrorDomain with the code kNoAnswer; one that cannot be
// started kRunnerNotStarted. The runner ends by itself when its caller goes away.
//
// The runner program is found beside the library: "<prefix>/bin/orvo-diagext-runner" in the
// build tree, libexec/orvo once installed.
//
// Threads: run() blocks its caller until the runner has ended; any thread, several at once.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/diagext/RunnerProtocol.h"

namespace orvo::diagext {

class RunnerLauncher {
public:
    struct Request {
        std::filesystem::path module;
        bool check = false;  // only load the module and make the provider
        Dictionary parameters;
        std::string container;
        Clock::Duration timeout{};
    };

    static Result<runner::Answer> run(const Request& request);
    static std::string executablePath();
};

}  // namespace orvo::diagext
