/*
 * Runs one extension request in a child process and turns whatever comes of it into an answer or
 * an error. run() frames the parameters, puts them into a pipe, spawns the runner and arms a
 * timer; readAnswer() then collects bytes until the pipe or the runner ends. The timer's block and
 * run() meet in a Watch, whose mutex settles whether the kill or the finish comes first. The
 * runner is reaped after that, and outcome() judges the time-out, the exit status and the bytes,
 * in that order.
 */
#include "platform/diagext/RunnerLauncher.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/diagext/Extension.h"
#include "platform/diagext/Sandbox.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"

extern char** environ;

namespace orvo::diagext {
namespace {

constexpr const char* kRunnerName = "orvo-diagext-runner";

Error failure(DiagnosticExtensionError code, std::string description) {
    return Error{kDiagnosticExtensionErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

// Descriptors that close themselves.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    // Setting fd back to -1 makes a second call harmless, so run() can close an end early, where
    // the moment matters, and the destructor then does nothing.
    void reset() {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }
};

// Inherited entries for the two variables are dropped before the new ones are added, so the runner
// finds one value of each. The prefixes end in "=", so a variable named ORVO_ROOTS would be kept.
std::vector<std::string> runnerEnvironment(const std::string& container) {
    const std::string rootPrefix = "ORVO_ROOT=";
    const std::string containerPrefix = std::string(Sandbox::kContainerVariable) + "=";
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        if (!text.starts_with(rootPrefix) && !text.starts_with(containerPrefix)) {
            entries.emplace_back(text);
        }
    }
    entries.push_back(rootPrefix + DeviceRoot::root());
    entries.push_back(containerPrefix + container);
    return entries;
}

// What the waiting thread and the time-out share. The runner is reaped only once `finished` is
// set, so while it is not the process id still names the runner and no other process.
struct Watch {
    explicit Watch(pid_t runner) : pid(runner) {}
    const pid_t pid;
    Mutex mutex;
    bool finished ORVO_GUARDED_BY(mutex) = false;
    bool timedOut ORVO_GUARDED_BY(mutex) = false;
};

// A write may take only part of the bytes, so the loop goes on from `done`; an interrupted call is
// repeated.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the answer until its end or until the runner has ended and nothing more waits; false
// when it grew beyond the bound.
bool readAnswer(int answerFd, int pidfd, std::string& answer) {
    bool ended = false;
    char buffer[16384];
    while (true) {
        // While the runner lives, both descriptors are polled without a limit. Once `ended` is
        // set, only the pipe is polled and with time-out 0, so what is left is drained and an
        // empty pipe gives 0, which ends the loop. With a negative pidfd only the pipe is watched.
        pollfd fds[2] = {{answerFd, POLLIN, 0}, {pidfd, POLLIN, 0}};
        int ready = ::poll(fds, pidfd >= 0 && !ended ? 2 : 1, ended ? 0 : -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return true;  // ended and drained
        }
        // The pipe is looked at before the process: when both are ready, the data is read first,
        // so an answer written just before the runner's exit is not lost.
        if (fds[0].revents != 0) {
            ssize_t n = ::read(answerFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return true;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
            // The check follows each read, so `answer` holds at most the bound plus one buffer:
            // 4,194,304 + 16,384 bytes.
            if (answer.size() > runner::kMaxAnswerBytes) {
                return false;
            }
        } else if (fds[1].revents != 0) {
            ended = true;
        }
    }
}

Result<runner::Answer> outcome(bool timedOut, int status, bool bounded, const std::string& bytes,
                               const RunnerLauncher::Request& request) {
    const std::string module = request.module.string();
    // The time-out is judged before the signal, because its SIGKILL would otherwise be reported as
    // a runner that died by itself.
    if (timedOut) {
        return failure(kNoAnswer, module + " did not answer in time");
    }
    if (WIFSIGNALED(status)) {
        return failure(kNoAnswer,
                       module + " ended with signal " + std::to_string(WTERMSIG(status)));
    }
    // An ordinary exit status is not examined; the bytes decide. An error that the runner encoded
    // therefore comes back as an Answer with errorCode set, not as a failure made here.
    std::optional<runner::Answer> answer = bounded ? runner::decodeAnswer(bytes) : std::nullopt;
    if (!answer) {
        return failure(kNoAnswer, module + " gave no readable answer");
    }
    return std::move(*answer);
}

}  // namespace

std::string RunnerLauncher::executablePath() {
    Dl_info info{};
    // The address of this function tells which loaded file contains it, so the runner is looked
    // for relative to the library and not to the caller's working folder.
    if (::dladdr(reinterpret_cast<void*>(&RunnerLauncher::executablePath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return kRunnerName;
    }
    // Made absolute because the spawned process changes to the container's folder, where a
    // relative path would lead elsewhere.
    const auto libraryFolder = std::filesystem::absolute(info.dli_fname).parent_path();
#ifdef ORVO_DIAGEXT_INSTALLED_RUNNER
    const auto installed = (libraryFolder / ORVO_DIAGEXT_INSTALLED_RUNNER).lexically_normal();
    if (::access(installed.c_str(), X_OK) == 0) {
        return installed.string();
    }
#endif
    // A library at /opt/orvo/lib/x.so gives /opt/orvo/bin/orvo-diagext-runner.
    return (libraryFolder.parent_path() / "bin" / kRunnerName).string();
}

Result<runner::Answer> RunnerLauncher::run(const Request& request) {
    // Encoding comes first, so parameters that cannot be sent fail before any pipe or process
    // exists.
    std::optional<std::string> framed = runner::encodeRequest(request.parameters);
    if (!framed) {
        return failure(kNoAnswer, "the parameters cannot be sent to " + request.module.string());
    }
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return failure(kRunnerNotStarted, std::string("pipe: ") + std::strerror(errno));
    }
    // Each pair is handed to its owners at once, so every early return below closes what is open
    // so far.
    Descriptor requestRead(in[0]), requestWrite(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return failure(kRunnerNotStarted, std::string("pipe: ") + std::strerror(errno));
    }
    Descriptor answerRead(out[0]), answerWrite(out[1]);
    // The request fits the pipe's buffer, so it is written before the runner exists and no
    // write can meet a runner that has already gone.
    if (!writeAll(requestWrite.fd, *framed)) {
        return failure(kRunnerNotStarted, std::string("request: ") + std::strerror(errno));
    }

    const std::string executable = executablePath();
    // envp and argv hold bare pointers into these strings, which must stay alive and unchanged
    // until posix_spawn has returned.
    std::vector<std::string> environment = runnerEnvironment(request.container);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string name = kRunnerName, check = "--check", end = "--", module = request.module.string();
    std::vector<char*> argv{name.data()};
    if (request.check) {
        argv.push_back(check.data());
    }
    // "--" ends the options, so a module path that begins with a dash is still read as the
    // operand.
    argv.insert(argv.end(), {end.data(), module.data(), nullptr});

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but the copies made by dup2 are not, so the runner keeps just
    // the numbers assigned here.
    posix_spawn_file_actions_adddup2(&actions, requestRead.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, answerWrite.fd, runner::kAnswerDescriptor);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);  // the module's output is not the answer
    // Nothing else of the host's (its store, its sockets) reaches the extension.
    posix_spawn_file_actions_addclosefrom_np(&actions, runner::kAnswerDescriptor + 1);
    posix_spawn_file_actions_addchdir_np(&actions, request.container.c_str());
    pid_t pid = -1;
    int spawned =
        ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the message is built from `spawned` and not
    // from errno.
    if (spawned != 0) {
        return failure(kRunnerNotStarted, executable + ": " + std::strerror(spawned));
    }
    // The runner has its own copies now. If this process kept answerWrite open, the answer's pipe
    // would never reach its end.
    requestRead.reset();
    answerWrite.reset();

    // Shared ownership, because the timer is not cancelled: its block may run long after run() has
    // returned, and then finds `finished` set.
    auto watch = std::make_shared<Watch>(pid);
    Queue::global()->asyncAfter(request.timeout, [watch] {
        MutexLock guard(watch->mutex);
        if (!watch->finished) {
            watch->timedOut = true;
            ::kill(watch->pid, SIGKILL);
        }
    });
    // The process descriptor tells when the runner has ended even if something it started still
    // holds the answer's pipe open.
    Descriptor exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    std::string bytes;
    bool bounded = readAnswer(answerRead.fd, exited.fd, bytes);
    {
        // `finished` must be set under the mutex and before waitpid: reaping frees the process id,
        // and a later kill could hit an unrelated process.
        MutexLock guard(watch->mutex);
        if (!bounded) {
            ::kill(pid, SIGKILL);
        }
        watch->finished = true;
    }
    requestWrite.reset();  // tells a runner still going that nobody waits any more
    answerRead.reset();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool timedOut = false;
    {
        MutexLock guard(watch->mutex);
        timedOut = watch->timedOut;
    }
    return outcome(timedOut, status, bounded, bytes, request);
}

}  // namespace orvo::diagext
