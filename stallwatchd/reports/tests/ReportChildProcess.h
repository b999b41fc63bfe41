// Starts the report tests' child program (REPORT_CHILD) with extra environment entries, reads
// the addresses it prints, and kills and reaps it at the end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The constructor does the whole start: it joins the child's standard output to a pipe, spawns it
// and blocks until the address line has been read, so addresses() is ready once the object exists.
// If the pipe or the spawn fails, pid() stays -1 and the addresses stay 0, which callers have to
// check for themselves. The destructor kills the child, which never exits by itself, and waits for
// it so that no zombie is left.
class ReportChildProcess {
public:
    struct Addresses {
        std::uint64_t infoPointer = 0;
        std::uint64_t filePointer = 0;
        std::uint64_t hintsPointer = 0;
        std::uint64_t lastException = 0;
        std::uint64_t linkerRecord = 0;
    };

    ReportChildProcess(const std::string& notesPath, std::vector<std::string> environment) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::string program = REPORT_CHILD;
        std::string argument = notesPath;
        char* argv[] = {program.data(), argument.data(), nullptr};
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        // The child gets exactly the entries passed in; the test's own environment is not added.
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        // The parent's write end is closed by now, so a child that ends without printing gives end
        // of file here instead of a read that blocks for ever.
        FILE* out = ::fdopen(pipeFds[0], "r");
        void* a[5] = {};
        if (pid_ > 0 &&
            std::fscanf(out, "%p %p %p %p %p", &a[0], &a[1], &a[2], &a[3], &a[4]) == 5) {
            addresses_ = {
                reinterpret_cast<std::uint64_t>(a[0]), reinterpret_cast<std::uint64_t>(a[1]),
                reinterpret_cast<std::uint64_t>(a[2]), reinterpret_cast<std::uint64_t>(a[3]),
                reinterpret_cast<std::uint64_t>(a[4])};
        }
        std::fclose(out);
    }
    ~ReportChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // A copy would kill and reap the same pid a second time.
    ReportChildProcess(const ReportChildProcess&) = delete;
    ReportChildProcess& operator=(const ReportChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    const Addresses& addresses() const { return addresses_; }

private:
    pid_t pid_ = -1;
    Addresses addresses_;
};
