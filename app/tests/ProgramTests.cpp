// The program velmar run as a user runs it: --help, --version, a refused option and refused
// option values.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// The program's standard output and exit status for the arguments; a program still running after
// 20 seconds is stopped (status 124).
std::pair<std::string, int> run(const std::string& arguments) {
    const std::string command =
        "timeout 20 " + std::string(VELMAR_PROGRAM) + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    const int status = pipe ? ::pclose(pipe) : -1;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(VelmarProgramTest, AnswersHelpAndVersionAndRefusesUnknownOptions) {
    const auto help = run("--help");
    EXPECT_EQ(help.second, 0);
    EXPECT_NE(help.first.find("usage: velmar"), std::string::npos) << help.first;
    EXPECT_NE(help.first.find("--background"), std::string::npos) << help.first;
    const auto version = run("--version");
    EXPECT_EQ(version.second, 0);
    EXPECT_EQ(version.first.rfind("velmar ", 0), 0u) << version.first;
    EXPECT_EQ(run("--bogus").second, 2);
    EXPECT_EQ(run("an-operand").second, 2);
}

TEST(VelmarProgramTest, RefusesAPortOrDeviceItCannotUse) {
    // Refused before the app starts, which would otherwise run until it is stopped.
    for (const char* arguments : {"--display-port=80x", "--display-port=65536", "--display-port=-1",
                                  "--display-port=", "--device=watch"}) {
        EXPECT_EQ(run(arguments).second, 2) << arguments;
    }
}

}  // namespace
