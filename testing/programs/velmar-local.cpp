// velmar-local: Velmar on this machine against the local programme, the main job.
//
//   velmar-local [--velmar=PATH] [-- velmar options ...]
//
// Starts the local portal, upload service and single-sign-on server on 127.0.0.1 with their
// sample programme (LocalProgramme: one CA of its own, the app's production host names routed to
// the servers), works in a fresh temporary device root unless ORVO_ROOT is set (the temporary one
// is removed at the end), configures the single-sign-on realm's built-in server certificate there,
// prints the sample participant's name and password, and runs `velmar` (by default the one beside
// this program) with the remaining operands, which prints its device screen's address. It runs
// until velmar ends or until it is sent SIGINT or SIGTERM, which it passes on to velmar; its exit
// status is velmar's.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/ProgramOptions.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "testing/servers/LocalProgramme.h"

extern char** environ;

namespace {

using orvo::testing::LocalProgramme;

// The run's device root: ORVO_ROOT when set, else a fresh temporary folder removed at the end.
class DeviceRootOfTheRun {
public:
    DeviceRootOfTheRun() {
        if (const char* given = std::getenv("ORVO_ROOT"); given && *given) {
            path_ = given;
            return;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmar-local-XXXXXX").string();
        made_ = ::mkdtemp(pattern.data());
        path_ = made_;
        ::setenv("ORVO_ROOT", made_.c_str(), 1);
    }
    ~DeviceRootOfTheRun() {
        if (!made_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(made_, ignored);
        }
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path made_;
};

std::string besideThisProgram(const char* name) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(name) : (self.parent_path() / name).string();
}

// Runs velmar with the operands; its pid, or -1.
pid_t startVelmar(const std::string& program, const std::vector<std::string>& operands) {
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        std::fprintf(stderr, "velmar-local: cannot start %s: %s\n", program.c_str(),
                     std::strerror(failed));
        return -1;
    }
    return pid;
}

// Waits for velmar to end, passing SIGINT and SIGTERM on; velmar's exit status.
int waitFor(pid_t velmar, const sigset_t& signals) {
    for (;;) {
        int received = 0;
        sigwait(&signals, &received);
        if (received != SIGCHLD) {
            ::kill(velmar, SIGTERM);
        }
        int status = 0;
        const pid_t ended = ::waitpid(velmar, &status, received == SIGCHLD ? WNOHANG : 0);
        if (ended == velmar) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "velmar-local", "[-- velmar options ...]",
        "Starts the local portal, upload service and single-sign-on server with their sample\n"
        "programme, then runs velmar against them in a fresh device root (ORVO_ROOT when set)\n"
        "with the given options, until it ends or is interrupted.");
    options.option({"velmar", "PATH", "the app's program (default: velmar beside this one)"});
    options.operands(0, 64);
    if (const auto exitStatus = options.parse(argc, argv)) {
        return *exitStatus;
    }
    // Blocked before any thread starts, so that every thread leaves them to sigwait().
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const DeviceRootOfTheRun root;
    const auto servers = root.path() / "local-servers";
    std::filesystem::create_directories(servers);
    std::filesystem::permissions(servers, std::filesystem::perms::owner_all);
    LocalProgramme programme(servers);
    HXMRealmConfiguration::setValue("ServerCertificate-Production",
                                    programme.signOnCertificateBase64());
    HXMRealmConfiguration::setValue("ServerCertificate-Other", programme.signOnCertificateBase64());
    for (const auto& [name, value] : programme.environment()) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The diagnostic extensions this build made, unless the caller names a folder of its own.
    ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", VELMAR_DIAGNOSTIC_EXTENSIONS_DIR, 0);
    std::printf("Device root: %s\nSign in as \"%s\" with the password \"%s\".\n",
                root.path().c_str(), LocalProgramme::kUsername, LocalProgramme::kPassword);
    std::fflush(stdout);
    const pid_t velmar = startVelmar(options.value("velmar").value_or(besideThisProgram("velmar")),
                                     options.operandValues());
    return velmar < 0 ? 1 : waitFor(velmar, signals);
}
