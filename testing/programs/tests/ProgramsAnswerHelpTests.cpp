// Each program of the tree, run as a user would: --help and --version answer and exit at once,
// an unknown option is refused, and neither starts the program's work (no server, no file named
// after the option in the working folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A program that could not be started leaves these defaults in place, so a caller's check of the
// exit status fails too, beside the failure run() itself records.
struct ProgramRun {
    int status = -1;  // the exit status; -1 when the program had to be stopped
    std::string out;
    std::string err;
};

// A file that is missing or cannot be opened reads as empty text, with no failure of its own.
std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Kept free of any gtest base so that both a parameterised fixture and a plain one can inherit it.
// The captured output goes to scratch_ itself, beside the working folder and not inside it;
// otherwise workFolderIsEmpty() would see the runner's own files.
class ProgramRunner {
protected:
    // Returns void because ASSERT_NE needs that. mkdtemp() fills in the X's in place, so the
    // pattern holds the real folder name afterwards. Called from SetUp(), a failure here keeps
    // gtest from running the test body.
    void makeScratch() {
        std::string pattern = (fs::temp_directory_path() / "programs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        workFolder_ = scratch_ / "work";
        fs::create_directory(workFolder_);
    }
    // Runs the program with the arguments in an empty working folder; stops it after a while.
    ProgramRun run(const std::string& name, const std::vector<std::string>& arguments) {
        const std::string program = (fs::path(VELMAR_PROGRAMS_DIR) / name).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Files instead of pipes: nobody has to read while the program runs, so long output cannot
        // block it. O_TRUNC makes a second run in the same test start from empty files.
        posix_spawn_file_actions_addopen(&actions, 1, (scratch_ / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch_ / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child changes folder before it executes the program, so a relative
        // VELMAR_PROGRAMS_DIR would be looked up from the working folder; it has to be absolute.
        posix_spawn_file_actions_addchdir_np(&actions, workFolder_.c_str());
        // These pointers refer to the strings of the program path and the arguments, which must
        // stay unchanged until posix_spawn() returns. The list ends with a null pointer, as exec
        // requires.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        const int spawned =
            posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ProgramRun result;
        // posix_spawn() returns its error number directly. There is no child to wait for in that
        // case, so the function leaves before waitpid().
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return result;
        }
        int status = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // waitpid() has no time limit of its own, so it is polled: with WNOHANG it gives 0 while
        // the child still runs.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            // Past the limit the child is killed and then waited for without WNOHANG, which reaps
            // it and leaves a signal status, turned into -1 below.
            if (std::chrono::steady_clock::now() > limit) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << program << " did not exit by itself";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Exit status 2 comes out as 2; a program ended by a signal, its own crash included, gives
        // -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = contents(scratch_ / "out");
        result.err = contents(scratch_ / "err");
        return result;
    }

    bool workFolderIsEmpty() const { return fs::is_empty(workFolder_); }

    fs::path scratch_;
    fs::path workFolder_;
};

class ProgramsAnswerHelp : public ProgramRunner, public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { makeScratch(); }
    void TearDown() override { fs::remove_all(scratch_); }

    // This overload hides the inherited run(), hence the qualified call. The program comes from
    // the test parameter.
    ProgramRun run(const std::string& argument) {
        return ProgramRunner::run(GetParam(), {argument});
    }
};

TEST_P(ProgramsAnswerHelp, HelpAndVersionAnswerWithoutStartingAnything) {
    const std::string name = GetParam();
    const ProgramRun help = run("--help");
    EXPECT_EQ(help.status, 0) << help.err;
    // A search backwards from position 0 can match only at position 0, so this is a "starts with"
    // check. For plaxen the output must begin with "usage: plaxen [options]"; the rest is free.
    EXPECT_EQ(help.out.rfind("usage: " + name + " [options]", 0), 0u) << help.out;
    EXPECT_TRUE(workFolderIsEmpty());

    const ProgramRun version = run("--version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, name + " " + VELMAR_VERSION + "\n");
    EXPECT_TRUE(workFolderIsEmpty());
}

TEST_P(ProgramsAnswerHelp, RefusesAnUnknownOption) {
    const std::string name = GetParam();
    const ProgramRun refused = run("--no-such-option");
    // Wrong usage is status 2, unlike the status 1 that the file tests below expect for a path
    // that cannot be written.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              name + ": unknown option '--no-such-option'\nTry '" + name + " --help'.\n");
    EXPECT_TRUE(workFolderIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramsAnswerHelp,
                         ::testing::Values("velmar", "velmar-local", "velmar-road",
                                           "velmar-fake-portal", "velmar-fake-upload-service",
                                           "velmar-fake-sso", "velmar-make-local-key",
                                           "orvo-transfer-agent", "orvo-diagext-runner",
                                           "stallwatchd", "stallwatchd-test-app", "plaxen",
                                           "accessory-setup-demo"),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in a test name,
                             // so "velmar-fake-sso" becomes "velmarfakesso". Two programs that
                             // differ only in hyphens would clash.
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// The local servers' programs write the files they are given: a path that cannot be written is
// refused with a message, before any server starts.
class ServerProgramFiles : public ProgramRunner, public ::testing::Test {
protected:
    void SetUp() override { makeScratch(); }
    void TearDown() override { fs::remove_all(scratch_); }
};

// Each case makes exactly one path unusable and expects the message to name that one. Two kinds of
// bad path occur: one below a folder that does not exist, and one below a regular file.
TEST_F(ServerProgramFiles, APathThatCannotBeWrittenIsRefusedWithAMessage) {
    const std::string missing = (scratch_ / "no-such-folder").string();
    std::ofstream(scratch_ / "a-file") << "not a folder";
    const std::string file = (scratch_ / "a-file").string();
    // This path is writable, so in the cases that use it the refusal has to come from the second
    // argument.
    const std::string ca = (scratch_ / "ca.pem").string();
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::string named;  // the path the message names
    };
    const Case cases[] = {
        {"velmar-fake-portal", {missing + "/ca.pem"}, missing + "/ca.pem"},
        {"velmar-fake-upload-service", {missing + "/ca.pem", "uploads"}, missing + "/ca.pem"},
        {"velmar-fake-upload-service", {ca, file + "/uploads"}, file + "/uploads"},
        {"velmar-fake-sso", {missing + "/ca.pem", "key.pem"}, missing + "/ca.pem"},
        {"velmar-fake-sso", {ca, missing + "/key.pem"}, missing + "/key.pem"},
    };
    for (const Case& c : cases) {
        // A program that began serving in spite of the bad path would run into the time limit and
        // come back as -1 instead of 1.
        const ProgramRun refused = run(c.program, c.arguments);
        EXPECT_EQ(refused.status, 1) << c.program << ' ' << c.named << ": " << refused.err;
        EXPECT_NE(refused.err.find(std::string(c.program) + ": cannot "), std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find(c.named), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "") << "no server started";
    }
}

}  // namespace
