/*
 * Runs the command line parser as a program's main would and checks what it leaves behind: an exit
 * status, the text on both streams, the operands and the value of one option. Each test goes
 * through run, which builds a fresh parser, so nothing carries over between command lines.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/core/ProgramOptions.h"

namespace {

struct Outcome {
    // Empty when the program should go on and do its work; 0 after help or version, 2 after a
    // mistake in the arguments.
    std::optional<int> exitStatus;
    std::string out;
    std::string err;
    std::vector<std::string> operands;
    std::optional<std::string> idle;
};

// The options of a program like the transfer agent: one folder, an optional value.
Outcome run(std::vector<std::string> args) {
    orvo::ProgramOptions options("agent", "<folder>", "Carries out the uploads.");
    options.option({"idle", "SECONDS", "exit after this long without work"}).operands(1, 1);
    args.insert(args.begin(), "agent");
    // The pointers borrow the strings in args, so they are taken only after the insert above,
    // which may move those strings.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    // The argv of a C program ends with a null pointer that argc does not count, hence args.size()
    // below.
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.exitStatus = options.parse(static_cast<int>(args.size()), argv.data(), out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    outcome.operands = options.operandValues();
    outcome.idle = options.value("idle");
    return outcome;
}

TEST(ProgramOptionsTest, HelpAndVersionAnswerAndExitWithoutRunning) {
    for (const char* flag : {"--help", "-h"}) {
        const Outcome o = run({flag});
        EXPECT_EQ(o.exitStatus, 0) << flag;
        EXPECT_EQ(o.out.rfind("usage: agent [options] <folder>\n\nCarries out the uploads.\n", 0),
                  0u)
            << o.out;
        EXPECT_NE(o.out.find("  --idle=SECONDS        exit after this long without work\n"),
                  std::string::npos)
            << o.out;
        EXPECT_EQ(o.err, "");
    }
    // --help wins even where the operands would be wrong.
    EXPECT_EQ(run({"--help", "a", "b"}).exitStatus, 0);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "agent 1.0.0\n");
}

TEST(ProgramOptionsTest, RefusesWhatItDoesNotKnow) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Options are read only up to the first operand: in "folder --idle" the second word is a
    // surplus operand, not an option lacking its value. "--help" takes no value, so "--help=yes"
    // is unknown as a whole.
    const Case cases[] = {
        {{"--bogus", "folder"}, "agent: unknown option '--bogus'\n"},
        {{"-x", "folder"}, "agent: unknown option '-x'\n"},
        {{"folder", "--idle"}, "agent: unexpected operand '--idle'\n"},
        {{"--idle"}, "agent: option '--idle' needs a value\n"},
        {{}, "agent: missing operand\n"},
        {{"one", "two"}, "agent: unexpected operand 'two'\n"},
        {{"--help=yes"}, "agent: unknown option '--help=yes'\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exitStatus, 2) << c.message;
        // The whole error stream is compared, so exactly one complaint and one hint may appear.
        EXPECT_EQ(o.err, c.message + "Try 'agent --help'.\n");
        EXPECT_EQ(o.out, "");
    }
}

TEST(ProgramOptionsTest, ReadsValuesAndOperands) {
    const Outcome plain = run({"--idle=5", "/tmp/x"});
    EXPECT_EQ(plain.exitStatus, std::nullopt);
    EXPECT_EQ(plain.idle, "5");
    EXPECT_EQ(plain.operands, std::vector<std::string>{"/tmp/x"});

    // The value may also be the next argument; it must then not be counted as an operand, of which
    // only one is allowed.
    const Outcome separate = run({"--idle", "7", "/tmp/y"});
    EXPECT_EQ(separate.idle, "7");
    EXPECT_EQ(separate.operands, std::vector<std::string>{"/tmp/y"});

    // After "--" a folder may be called "--help".
    const Outcome dashed = run({"--", "--help"});
    EXPECT_EQ(dashed.exitStatus, std::nullopt);
    EXPECT_EQ(dashed.idle, std::nullopt);
    EXPECT_EQ(dashed.operands, std::vector<std::string>{"--help"});
}

}  // namespace
