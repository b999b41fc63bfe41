/*
 * Finds the agent's executable and starts it through two forks, so that it outlives the caller and
 * is not its child. launch() first makes the folder, the path, the environment and the argument
 * arrays, then forks; the first child only opens a session and forks again. Success therefore says
 * that the first fork was made, not that the agent is running.
 */
#include "platform/net/detail/AgentLauncher.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/Files.h"
#include "platform/net/NetworkSettings.h"

extern char** environ;

namespace orvo::net::detail {

namespace {

// The caller's environment with the network settings replaced by their effective values.
std::vector<std::string> agentEnvironment() {
    std::vector<std::string> entries;
    const std::string hostMapPrefix = std::string(NetworkSettings::kHostMapVariable) + "=";
    const std::string authorityPrefix =
        std::string(NetworkSettings::kExtraCertificateAuthorityVariable) + "=";
    // The prefixes end in "=", so a variable whose longer name merely starts the same way is kept.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with(hostMapPrefix) && !text.starts_with(authorityPrefix)) {
            entries.emplace_back(text);
        }
    }
    entries.push_back(hostMapPrefix + NetworkSettings::hostMapText());
    entries.push_back(authorityPrefix + NetworkSettings::extraCertificateAuthority().value_or(""));
    return entries;
}

// Braced initialisers are evaluated left to right, so errno is read before building the dictionary
// could change it.
Error posixError(const std::string& what) {
    return Error{kPosixErrorDomain, errno, Dictionary{{kLocalizedDescriptionKey, what}}};
}

}  // namespace

std::string AgentLauncher::executablePath() {
    if (const char* path = std::getenv("ORVO_NET_TRANSFER_AGENT"); path != nullptr && *path) {
        return path;
    }
    Dl_info info{};
    // The address of a function in this library makes dladdr() name the file the library was
    // loaded from.
    if (::dladdr(reinterpret_cast<void*>(&AgentLauncher::executablePath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return "orvo-transfer-agent";
    }
    const auto libraryFolder = std::filesystem::absolute(info.dli_fname).parent_path();
#ifdef ORVO_NET_INSTALLED_AGENT
    const auto installed = (libraryFolder / ORVO_NET_INSTALLED_AGENT).lexically_normal();
    if (::access(installed.c_str(), X_OK) == 0) {
        return installed.string();
    }
#endif
    // A library in /b/lib gives /b/bin/orvo-transfer-agent.
    return (libraryFolder.parent_path() / "bin" / "orvo-transfer-agent").string();
}

Status AgentLauncher::launch(const std::string& folder) {
    if (Status created = Files::createDirectory(folder); !created.ok()) {
        return created;
    }
    // Everything the child needs is prepared here: after fork() it may only make system calls.
    const std::string executable = executablePath();
    // Checked before forking, because a failing execve() in the detached process could not be
    // reported to the caller.
    if (::access(executable.c_str(), X_OK) != 0) {
        return posixError("no transfer agent at " + executable);
    }
    const std::string logPath = folder + "/agent.log";
    std::vector<std::string> environment = agentEnvironment();
    // These pointers lead into the strings of environment, which must stay unchanged until
    // execve().
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string folderArgument = folder;
    std::string name = "orvo-transfer-agent";
    std::string endOfOptions = "--";  // the folder is an operand whatever its name
    char* argv[] = {name.data(), endOfOptions.data(), folderArgument.data(), nullptr};

    const pid_t child = ::fork();
    if (child < 0) {
        return posixError("cannot start the transfer agent");
    }
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) {
            ::_exit(0);  // the agent is orphaned, so it never becomes the caller's zombie
        }
        // The copies on 0, 1 and 2 stay open across execve(), while close_range() shuts the
        // descriptors from 3 up, including those inherited from the caller.
        const int null = ::open("/dev/null", O_RDWR);
        const int logFile = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(logFile >= 0 ? logFile : null, 2);
        ::close_range(3, ~0U, 0);
        ::execve(executable.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    // Reaps the short-lived first child, trying again when a signal interrupts; another error,
    // such as ECHILD where SIGCHLD is ignored, ends the loop.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return Status::success();
}

}  // namespace orvo::net::detail
