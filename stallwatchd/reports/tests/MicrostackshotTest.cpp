/*
 * Checks the microstackshot section of a crash report, from raw kernel records to the indented
 * call tree, and the running of external diagnostic tools. Records builds a byte stream, section()
 * installs it as the kernel's answer, and a crash report for the child process then parses it,
 * keeps the samples of that child and prints them. Some tests skip the parser and call
 * microstackshotAddSample on a tree directly. The tool tests write small shell scripts and check
 * their output, their time-out and the report text made from them.
 */
#include <cstring>

#include "platform/kernel/Microstackshots.h"
#include "stallwatchd/reports/MicrostackshotTree.h"
#include "stallwatchd/reports/ToolRunner.h"
#include "stallwatchd/reports/tests/CrashFixture.h"
#include "stallwatchd/reports/tests/Latch.h"

using stallwatch::CrashReport;

namespace {

// Appends records in call order, and that order carries meaning: a thread belongs to the task
// before it, and a task to the sample before it. Fields that are not written stay zero. Each
// builder returns the object so that calls can be chained.
class Records {
public:
    Records& sample(std::uint64_t seconds) {
        std::string r(27, '\0');
        put32(r, 0, 0x31C54011);
        put64(r, 8, seconds);
        bytes_ += r;
        return *this;
    }
    // Writes the image count as given but adds room for at most four images of 24 bytes. A test
    // can thus claim 0xFFFFFFFF images without building a huge string.
    Records& task(std::int32_t pid, std::uint32_t images = 0) {
        std::string r(293 + 24 * std::min<std::uint32_t>(images, 4), '\0');
        put32(r, 0, 0xDECAFBAD);
        put32(r, 4, static_cast<std::uint32_t>(pid));
        put32(r, 56, images);
        put32(r, 80, 1);
        bytes_ += r;
        return *this;
    }
    // A fixed part of 316 bytes is followed by the kernel frames and then the user frames, each
    // list with its innermost frame first. The two counts in the fixed part must agree with what
    // is appended, since they tell the parser where the record ends.
    Records& thread(std::uint64_t id, std::vector<std::uint64_t> user,
                    std::vector<std::uint64_t> kernel = {}, std::uint64_t continuation = 0) {
        std::string r(316, '\0');
        put32(r, 0, 0xFEEDFACE);
        put32(r, 4, static_cast<std::uint32_t>(kernel.size()));
        put32(r, 8, static_cast<std::uint32_t>(user.size()));
        put64(r, 20, continuation);
        put64(r, 28, id);
        r[68] = 3;  // frames of 8 bytes
        for (auto frame : kernel) {
            r.append(reinterpret_cast<const char*>(&frame), 8);
        }
        for (auto frame : user) {
            r.append(reinterpret_cast<const char*>(&frame), 8);
        }
        bytes_ += r;
        return *this;
    }
    // Adds bytes without any framing, for records that are cut short or have an unknown magic.
    Records& raw(std::string bytes) {
        bytes_ += bytes;
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    static void put32(std::string& r, std::size_t at, std::uint32_t v) {
        std::memcpy(&r[at], &v, 4);
    }
    // Copies through memcpy because some 64-bit fields sit at offsets such as 20 and 28, which are
    // not multiples of eight.
    static void put64(std::string& r, std::size_t at, std::uint64_t v) {
        std::memcpy(&r[at], &v, 8);
    }
    std::string bytes_;
};

constexpr std::uint64_t kApp = 0x100000000;
// This is 2023-11-14 22:13:20 UTC, the time that the expected headings show.
constexpr std::uint64_t kT1 = 1'700'000'000;

class MicrostackshotTest : public CrashTest {
protected:
    void SetUp() override {
        CrashTest::SetUp();
        // The child has to run before the rest of the setup, since the symbolicator is registered
        // under task() and pid() reads from child_.
        startChild();
        orvo::Symbolication::Image app;
        app.name = "Velmar";
        app.path = "/Apps/Velmar.app/Velmar";
        app.uuid = orvo::Symbolication::Uuid{};
        app.segments = {{"__TEXT", kApp, 0x5000}};
        orvo::Symbolication::Symbolicator symbolicator;
        symbolicator.images = {app};
        orvo::Symbolication::useFixtureForTesting({{task(), symbolicator}});
    }
    // Both substitutes are set through static calls, so they would carry over into later tests if
    // they were not taken back here.
    void TearDown() override {
        orvo::Microstackshots::useRealForTesting();
        CrashReport::setDiagnosticToolsForTesting(std::nullopt);
        CrashTest::TearDown();
    }
    std::string section(const Records& records) {
        orvo::Microstackshots::useFixtureForTesting(records.bytes());
        // The code's top three bits hold 2 here; the buffer test uses 1 and the tool test uses 3.
        return crash(11, {static_cast<std::int64_t>(2ull << 61), 0})->microstackshotDescription();
    }
    std::string script(const std::string& name, const std::string& body) {
        std::string path = root_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        // Without the execute permission the script could be read but not started as a tool.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    pid_t pid() const { return child_->pid(); }
};

}  // namespace

TEST_F(MicrostackshotTest, TreeGrowsOneChainPerPathWithLargerCountsFirst) {
    // The innermost frame comes first. The default setting leaves out the two outermost, 0x40 and
    // 0x30, so the tree starts at 0x20 (+ 32) and branches into 0x10 and 0x11.
    std::vector<std::uint64_t> path = {kApp + 0x10, kApp + 0x20, kApp + 0x30, kApp + 0x40};
    Records records;
    records.sample(kT1).task(pid());
    for (int i = 0; i < 3; ++i) {
        records.thread(7, path, {0xffffff8000001000});
    }
    records.task(pid() + 100000).thread(9, path);  // another task's samples are not counted
    // This thread has no kernel frames, so its continuation address takes their place as the
    // kernel leaf. Kernel lines carry an asterisk before the count.
    records.sample(kT1 + 30).task(pid()).thread(
        7, {kApp + 0x11, kApp + 0x20, kApp + 0x30, kApp + 0x40}, {}, 0xffffff8000002000);
    EXPECT_EQ(section(records),
              "Microstackshots: 4 (from 2023-11-14 22:13:20 +0000 to 2023-11-14 22:13:50 +0000)\n"
              "  4 Velmar 0x100000000 + 32 [0x100000020]\n"
              "    3 Velmar 0x100000000 + 16 [0x100000010]\n"
              "     *3 ??? [0xffffff8000001000]\n"
              "    1 Velmar 0x100000000 + 17 [0x100000011]\n"
              "     *1 ??? [0xffffff8000002000]\n"
              "\n");
}

TEST_F(MicrostackshotTest, FramesToSkipLeavesOutTheOutermostFrames) {
    struct Case {
        std::optional<std::int64_t> setting;
        std::size_t userFrames;
        std::vector<std::uint64_t> chain;
    };
    // The number of outermost frames left out is the setting plus one. With a setting of 2 and
    // five frames, three go and two stay. With the default of 1, two frames leave nothing to add.
    const Case cases[] = {
        {std::nullopt, 2, {}},
        {std::nullopt, 3, {kApp}},
        {0, 3, {kApp + 1, kApp}},
        {2, 5, {kApp + 1, kApp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userFrames);
        stallwatch::merged_stack_frame root;
        stallwatch::MicrostackshotSample sample;
        for (std::size_t i = 0; i < c.userFrames; ++i) {
            sample.userFrames.push_back(kApp + i);
        }
        stallwatch::microstackshotAddSample(root, sample, c.setting.value_or(1));
        std::vector<std::uint64_t> chain;
        // Following the first child is enough because one sample makes a single chain. The
        // addresses come out outermost first, the reverse of the order in userFrames.
        for (auto* node = &root; !node->children.empty(); node = node->children[0].get()) {
            chain.push_back(node->children[0]->address);
        }
        EXPECT_EQ(chain, c.chain);
    }
    // A negative setting counts as 0: of two user frames only the outermost is left out.
    orvo::PreferenceStore::setValue(
        "MicroStackshotFramesToSkip", orvo::Value(-3), stallwatch::kPellowtrackerDomain,
        orvo::PreferenceStore::User::current(), orvo::PreferenceStore::Host::any());
    EXPECT_NE(section(Records().sample(kT1).task(pid()).thread(7, {kApp + 1, kApp + 2}))
                  .find("  1 Velmar 0x100000000 + 1 [0x100000001]\n"),
              std::string::npos);
}

TEST_F(MicrostackshotTest, CountWidthFollowsTheSampleCount) {
    Records one;
    one.sample(kT1).task(pid()).thread(7, {kApp + 8, kApp + 9, kApp + 10});
    EXPECT_NE(section(one).find("\n  1 Velmar"), std::string::npos);
    // The total of 12 makes the count column two characters wide, so the single sample prints as
    // "1" and a space, and the names at one level stay aligned.
    Records twelve;
    twelve.sample(kT1).task(pid());
    for (int i = 0; i < 11; ++i) {
        twelve.thread(7, {kApp + 8, kApp + 9, kApp + 10, kApp + 11});
    }
    twelve.thread(7, {kApp + 7, kApp + 9, kApp + 10, kApp + 11});
    std::string text = section(twelve);
    EXPECT_NE(text.find("\n  12 Velmar 0x100000000 + 9 [0x100000009]\n"), std::string::npos);
    EXPECT_NE(text.find("\n    11 Velmar 0x100000000 + 8"), std::string::npos);
    EXPECT_NE(text.find("\n    1  Velmar 0x100000000 + 7"), std::string::npos);
}

TEST_F(MicrostackshotTest, MalformedRecordsEndTheSection) {
    // A thread ID of zero discards the whole section, including the good thread before it.
    EXPECT_EQ(section(Records().sample(kT1).task(pid()).thread(7, {kApp}).thread(0, {kApp})),
              "Microstackshot error: Bad thread ID.\n");
    Records cut;
    cut.sample(kT1).task(pid()).thread(7, {kApp, kApp + 1, kApp + 2});
    // Taking four bytes off the end cuts the last 8-byte frame in half, so the record claims more
    // than the stream holds.
    std::string bytes = cut.bytes().substr(0, cut.bytes().size() - 4);
    EXPECT_EQ(section(Records().raw(bytes)), "Microstackshot error: data inconsistant.\n");
    // The size must be worked out in more than 32 bits: 293 + 24 * 0xFFFFFFFF would wrap to 269
    // there and seem to fit in the stream.
    EXPECT_EQ(section(Records().sample(kT1).task(pid(), 0xFFFFFFFF).thread(7, {kApp})),
              "Microstackshot error: data inconsistant.\n");
    // An unknown magic stops the parsing but keeps what came before it, so the message is followed
    // by a normal section. The explicit length of 4 is needed because the bytes include zeros.
    EXPECT_EQ(section(Records()
                          .sample(kT1)
                          .task(pid())
                          .thread(7, {kApp, kApp + 1, kApp + 2})
                          .raw(std::string("\x34\x12\0\0", 4))),
              "Bad magic 0x1234\n"
              "Microstackshots: 1 (from 2023-11-14 22:13:20 +0000 to 2023-11-14 22:13:20 +0000)\n"
              "  1 Velmar 0x100000000 + 0 [0x100000000]\n"
              "\n");
}

TEST_F(MicrostackshotTest, BufferGrowsByHalfWhileTooSmallUpTo128KiB) {
    Records records;
    records.sample(kT1).task(pid()).thread(7, {kApp, kApp + 1, kApp + 2});
    // Five answers of "too small" make the sixth request the one that succeeds. Each size is half
    // as large again, rounded up to a multiple of 4096: 36864 grows to 55296, which becomes 57344.
    orvo::Microstackshots::useFixtureForTesting(records.bytes(), 5);
    auto report = crash(11, {static_cast<std::int64_t>(1ull << 61), 0});
    EXPECT_NE(report->microstackshotDescription(), "");
    EXPECT_EQ(orvo::Microstackshots::requestedSizesForTesting(),
              (std::vector<std::size_t>{16384, 24576, 36864, 57344, 86016, 131072}));
    // A sixth refusal comes at the 131072 limit, so the reader gives up with an empty section. The
    // same report object gives a new answer, which shows that the text is built again on each
    // call.
    orvo::Microstackshots::useFixtureForTesting(records.bytes(), 6);
    EXPECT_EQ(report->microstackshotDescription(), "");
}

TEST_F(MicrostackshotTest, ToolOutputIsReadWithoutAShell) {
    // The tool gets the pid as its first argument. The second line printed looks like a shell
    // substitution and must come back unchanged.
    std::string tool = script("memorymap", "echo \"map of $1\"\necho '$(not run)'\n");
    EXPECT_EQ(stallwatch::runToolWithTimeout(tool, 42, 20), "map of 42\n$(not run)\n");
    EXPECT_EQ(stallwatch::runToolWithTimeout(root_ + "/missing", 42, 20),
              "Unable to open '" + root_ + "/missing' (errno 2)");
    // The two octal escapes are the UTF-8 bytes of one accented letter. Each byte outside ASCII is
    // replaced on its own, hence two question marks.
    std::string binary = script("binary", "printf 'a\\303\\251b'\n");
    EXPECT_EQ(stallwatch::runToolWithTimeout(binary, 1, 20), "a??b");
}

TEST_F(MicrostackshotTest, ToolThatOutlivesItsTimeOutIsKilled) {
    std::string pidFile = root_ + "/tool.pid";
    // exec keeps the shell's pid, so the number in the file is that of the sleeping process itself
    // and not of a parent that might die first.
    std::string tool = script("slow", "echo $$ > '" + pidFile + "'\nexec sleep 30\n");
    stallwatch::TolvaneErrorReport::setGuardTimeoutForTesting(10);
    std::string text = stallwatch::runToolWithTimeout(tool, 42, 20);
    EXPECT_EQ(text, "Timeout executing '" + tool + "'");
    // A tool killed before it wrote its pid never writes it; one that wrote it must be gone.
    pid_t toolPid = 0;
    for (int i = 0; i < 300 && toolPid == 0; ++i) {
        std::ifstream(pidFile) >> toolPid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool gone = toolPid == 0;
    for (int i = 0; i < 300 && !gone; ++i) {
        // Signal 0 only asks whether the process exists. A killed process that has not yet been
        // reaped still counts as existing, so the loop allows about three seconds for it to go.
        gone = ::kill(toolPid, 0) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << toolPid;
}

TEST_F(MicrostackshotTest, DiagnosticToolsRunForMemoryLimitsOnly) {
    // Each tool is given as a path followed by the title used in its heading. The tools appear in
    // this order, each heading preceded by a newline.
    CrashReport::setDiagnosticToolsForTesting(stallwatch::DiagnosticTools{
        script("map", "echo map $1\n"), "map", script("heap", "echo heap $1\n"), "heap"});
    auto report = crash(11, {static_cast<std::int64_t>(3ull << 61), 0});
    std::string pidText = std::to_string(pid());
    EXPECT_EQ(report->diagnosticToolsDescription(), "\nDiagnostic Output: map\nmap " + pidText +
                                                        "\n\nDiagnostic Output: heap\nheap " +
                                                        pidText + "\n");
}

TEST_F(MicrostackshotTest, DeepTreesKeepEveryLineWhole) {
    std::vector<std::uint64_t> frames;
    for (std::uint64_t i = 0; i < 300; ++i) {
        frames.push_back(kApp + 8 * i);
    }
    std::string text = section(Records().sample(kT1).task(pid()).thread(7, frames));
    // 298 frames are taken (the outermost two left out); the innermost is 297 levels down.
    EXPECT_TRUE(text.ends_with(std::string(2 + 2 * 297, ' ') +
                               "1 Velmar 0x100000000 + 0 [0x100000000]\n\n"));
    // Frame i sits 297 - i levels down, so level 200 is frame 97, at offset 8 * 97 = 776. A line
    // in the middle shows that the indentation holds all the way and not just at the end.
    EXPECT_NE(text.find("\n" + std::string(2 + 2 * 200, ' ') +
                        "1 Velmar 0x100000000 + 776 [0x100000308]\n"),
              std::string::npos);
}

TEST_F(MicrostackshotTest, SampleTimesBeyondAnyDateReadAsTheReferenceDate) {
    // The largest 64-bit count of seconds lies beyond any printable date. Both ends of the range
    // fall back to 1970, and the sample itself is still counted.
    std::string text = section(
        Records().sample(0xFFFFFFFFFFFFFFFF).task(pid()).thread(7, {kApp, kApp + 1, kApp + 2}));
    EXPECT_TRUE(text.starts_with(
        "Microstackshots: 1 (from 1970-01-01 00:00:00 +0000 to 1970-01-01 00:00:00 +0000)\n"))
        << text;
}

TEST_F(MicrostackshotTest, SamplesAddAtMostTheDepthBoundOfOutermostFrames) {
    stallwatch::merged_stack_frame root;
    stallwatch::MicrostackshotSample sample;
    for (std::uint64_t i = 0; i < 600; ++i) {
        sample.userFrames.push_back(kApp + i);
    }
    // The kernel frame is the innermost of all, so the depth bound cuts it off together with the
    // innermost user frames.
    sample.kernelFrames = {0xffffff8000001000};
    stallwatch::microstackshotAddSample(root, sample, 1);
    std::vector<std::uint64_t> chain;
    for (auto* node = &root; !node->children.empty(); node = node->children[0].get()) {
        EXPECT_EQ(node->children.size(), 1u);
        chain.push_back(node->children[0]->address);
    }
    // Two of the 600 user frames are left out, and the bound keeps 512 of the other 598. The chain
    // runs from index 597 down to 598 - 512 = 86.
    ASSERT_EQ(chain.size(), stallwatch::kMicrostackshotMaxDepth);
    EXPECT_EQ(chain.front(), kApp + 597);
    EXPECT_EQ(chain.back(), kApp + 598 - stallwatch::kMicrostackshotMaxDepth);

    stallwatch::merged_stack_frame none;
    // Adding one to this setting would overflow a signed 64-bit value, so the largest setting has
    // to be handled without wrapping. Kernel frames are not subject to the setting and remain.
    stallwatch::microstackshotAddSample(none, sample, INT64_MAX);  // every user frame left out
    ASSERT_EQ(none.children.size(), 1u);
    EXPECT_TRUE(none.children[0]->kernel);
}

TEST_F(MicrostackshotTest, ThousandsOfFramesInOneRecordMakeABoundedSection) {
    std::vector<std::uint64_t> frames(16'000);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i] = 0x1000 + 4 * i;
    }
    std::string text = section(Records().sample(kT1).task(pid()).thread(7, frames));
    // The 512 outermost frames taken: indices 15,997 down to 15,486 (at 0x1000 + 4 * 15,486).
    EXPECT_TRUE(text.ends_with(std::string(2 * stallwatch::kMicrostackshotMaxDepth, ' ') +
                               "1 ??? [0x101f8]\n\n"))
        << text.substr(text.size() - 200);
}
