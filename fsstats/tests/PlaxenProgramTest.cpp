/*
 * Runs the built program as a separate process and judges it from outside, by the records in the
 * statistics sink, its standard error and its exit status. The first test gives the child a device
 * root through the environment and polls the sink under that same root until the keys arrive. The
 * second passes a schedule path that does not exist and compares the message word for word.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fsstats/tests/TaskFixtures.h"
#include "platform/core/DeviceRoot.h"
#include "platform/stats/StatisticsSink.h"

extern char** environ;

namespace {

// Counts distinct keys. A sink that cannot be read counts as zero, so the polling loop simply
// tries again while the child has yet to write.
std::size_t reportedKeys() {
    const auto records = orvo::StatisticsSink::readAll();
    std::set<std::string> keys;
    for (const auto& record : records ? *records : std::vector<orvo::StatisticsSink::Record>{}) {
        keys.insert(record.key);
    }
    return keys.size();
}

// The program registers its activity and, when the schedule makes it due, reports the volume.
TEST(PlaxenProgram, RunsTheMeasurementWhenTheActivityIsDue) {
    useFreshDeviceRoot();
    const std::filesystem::path root = orvo::DeviceRoot::root();
    std::filesystem::create_directories(root / "private/var/mobile");
    std::ofstream(root / "private/var/mobile/file") << "x";
    setState(kLockStateNotification, 1);
    const auto description = root / "launch.plist";
    // The zero delay lets the activity fall due within the 20-second wait below.
    std::ofstream(description)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>Activities</key><dict><key>com.tolvane.plaxen</key><dict>"
           "<key>Interval</key><integer>3600</integer><key>Delay</key><integer>0</integer>"
           "</dict></dict></dict></plist>";

    ::setenv("ORVO_ROOT", root.c_str(), 1);
    const std::string program = PLAXEN_PROGRAM;
    std::vector<std::string> arguments = {program, "--launch-description", description.string()};
    // These pointers refer to the strings in arguments, which must stay unchanged until the spawn.
    // posix_spawn() needs the null pointer at the end to find where the list stops.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // The child inherits environ, including the ORVO_ROOT set above, so it writes to the sink that
    // reportedKeys() reads.
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reportedKeys() < 90 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int status = 0;
    // With WNOHANG, waitpid() returns 0 while the child is still running, which tells a waiting
    // program from one that reported and left.
    const bool stillRunning = ::waitpid(child, &status, WNOHANG) == 0;
    ::kill(child, SIGTERM);
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(stillRunning) << "the program waits in its run loop";
    EXPECT_EQ(reportedKeys(), 90u);
}

}  // namespace

namespace {

// A schedule that cannot be read is refused with what went wrong, in words, and exit status 1.
TEST(PlaxenProgram, AScheduleThatCannotBeReadIsNamedInTheMessage) {
    useFreshDeviceRoot();
    const std::string missing =
        (std::filesystem::path(orvo::DeviceRoot::root()) / "no-such-launch.plist").string();
    // The order of the redirections matters: standard error is joined to the pipe first, then
    // standard output alone is dropped, so the pipe carries just the message.
    const std::string command =
        std::string(PLAXEN_PROGRAM) + " --launch-description=" + missing + " 2>&1 >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string err;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        err += buffer;
    }
    // pclose() returns a wait status, not an exit code, hence the WIFEXITED and WEXITSTATUS
    // macros.
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(err, "plaxen: open " + missing + ": No such file or directory\n");
}

}  // namespace
