// A child program started with the test's device root in its environment, killed and reaped
// when the test ends.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Movement and copying are ruled out below because the object owns its pid: two owners would both
// kill and reap it.
class ChildProcess {
public:
    ChildProcess(const std::string& program, std::vector<std::string> arguments,
                 const std::string& deviceRoot, std::vector<std::string> extraEnvironment = {}) {
        // ORVO_ROOT is set here and skipped in the loop, so an inherited root can't reach the
        // child. The extra entries go ahead of the inherited ones, so a lookup from the front
        // finds them first.
        std::vector<std::string> env{"ORVO_ROOT=" + deviceRoot};
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        for (char** e = environ; *e; ++e) {
            if (!std::string(*e).starts_with("ORVO_ROOT=")) {
                env.push_back(*e);
            }
        }
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (auto& a : arguments) {
            argv.push_back(a.data());
        }
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno. After a failure pid_ goes
        // back to -1, which makes stop() do nothing.
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) !=
            0) {
            pid_ = -1;
        }
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void stop() {
        // kill() with -1 would signal every process the caller may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};
