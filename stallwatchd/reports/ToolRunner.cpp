/*
 * Runs a tool on a process and returns what it prints, within a time limit. runToolWithTimeout()
 * passes readToolOutput() to the guard of TolvaneErrorReport and shares a ToolRun with it, which
 * outlives whichever side ends first. The mutex in ToolRun settles who kills the tool: the caller
 * if the pid is already known, otherwise the reading block right after the spawn. The text has no
 * lock and may be read only when the block has finished.
 */
#include "stallwatchd/reports/ToolRunner.h"
#include "platform/dispatch/MutexLock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "stallwatchd/reports/ReportFormat.h"
#include "stallwatchd/reports/TolvaneErrorReport.h"

extern char** environ;

namespace stallwatch {

namespace {

// What the reading block shares with the caller: the tool's pid while it runs, and whether the
// caller gave up on it.
struct ToolRun {
    orvo::Mutex mutex;
    pid_t pid ORVO_GUARDED_BY(mutex) = -1;
    bool abandoned ORVO_GUARDED_BY(mutex) = false;
    std::string text;  // written by the reading block, read once it has finished
};

void readToolOutput(const std::string& tool, pid_t pid, ToolRun& run) {
    int fds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; a stray write end
    // would hold back the end of the output. The copy made by dup2 for the tool's stdout lacks the
    // flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.text = formatText("Unable to open '%s' (errno %d)", tool.c_str(), errno);
        return;
    }
    std::fflush(stdout);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = tool;
    std::string argument = std::to_string(pid);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = -1;
    int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    // The write end is closed here too, or read() would wait forever for an end of file after the
    // tool exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        // posix_spawn returns its error number, so errno is not used here.
        run.text = formatText("Unable to open '%s' (errno %d)", tool.c_str(), spawned);
        return;
    }
    {
        // The time-out may pass before the tool exists. The caller then finds no pid and leaves
        // only the flag, and the kill happens here.
        orvo::MutexLock guard(run.mutex);
        run.pid = child;
        if (run.abandoned) {
            ::kill(child, SIGKILL);
        }
    }
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // The error text replaces the output collected so far.
            run.text =
                formatText("\nError reading output from '%s' (errno %d)", tool.c_str(), errno);
            break;
        }
        if (n == 0) {
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            auto c = static_cast<unsigned char>(chunk[i]);
            run.text += c < 0x80 ? static_cast<char>(c) : '?';
        }
    }
    ::close(fds[0]);
    // Wait for the end without reaping, so that the caller never signals a reused pid.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
        // The pid is withdrawn before the reaping below, so under this lock the caller either
        // signals a child that still holds its pid or sends nothing.
        orvo::MutexLock guard(run.mutex);
        run.pid = -1;
    }
    int status = 0;
    pid_t reaped = ::waitpid(child, &status, 0);
    // Only a failed wait changes the text; the tool's exit status is not looked at.
    if (reaped != child) {
        run.text = formatText("\nError closing pipe of '%s' (errno %d)", tool.c_str(), errno);
    }
}

}  // namespace

std::string runToolWithTimeout(const std::string& toolPath, pid_t pid,
                               std::uint32_t timeoutSeconds) {
    auto run = std::make_shared<ToolRun>();
    bool timedOut = TolvaneErrorReport::executeWithTimeout(
        guardTimeout(timeoutSeconds * 1000),
        [run, toolPath, pid] { readToolOutput(toolPath, pid, *run); });
    if (timedOut) {
        orvo::MutexLock guard(run->mutex);
        run->abandoned = true;
        if (run->pid > 0) {
            ::kill(run->pid, SIGKILL);
        }
        return "Timeout executing '" + toolPath + "'";
    }
    return run->text;
}

}  // namespace stallwatch
