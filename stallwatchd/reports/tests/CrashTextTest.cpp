/*
 * Checks the text of crash reports, down to padding and blank lines, against fake process records,
 * symbols and register words. SetUp freezes the clock, starts a child and registers fixtures for
 * it. A test then replaces the fixtures it cares about, calls crash() and compares the whole text
 * or a part of it. The fixtures live outside the test object and are looked up by the child's pid
 * or task, so a replacement has to be in place before the crash() call that should see it.
 */
#include "platform/core/Clock.h"
#include "stallwatchd/reports/tests/CrashFixture.h"

using orvo::Symbolication;
using stallwatch::CrashReport;

namespace {

// Lies at 4 GiB, one past the largest 32-bit value, so an address cut to 32 bits would show up in
// the expected text.
constexpr std::uint64_t kApp = 0x100000000;

// The start is an absolute address, not an offset into the image, so callers add kApp themselves.
Symbolication::Symbol symbol(std::string name, std::uint64_t start, std::uint64_t size,
                             std::optional<std::string> file, std::uint32_t line) {
    Symbolication::Symbol s;
    s.name = std::move(name);
    s.start = start;
    s.size = size;
    s.sourceFile = std::move(file);
    s.sourceLine = line;
    return s;
}

// One segment makes up the image, so start and size alone fix the printed range: kApp with 0x5000
// gives 0x100000000 to 0x100004fff, last byte included. The UUID bytes count up from 0 to 15, so a
// swapped or dropped byte is visible in the printed hex.
Symbolication::Image image(std::string name, std::uint64_t start, std::uint64_t size) {
    Symbolication::Image i;
    i.name = name;
    i.path = "/Apps/Velmar.app/" + name;
    i.uuid = Symbolication::Uuid{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    i.architecture = "arm64";
    i.segments = {{"__TEXT", start, size}};
    return i;
}

// Lays out 70 words: two header words, 33 registers of two words each, then the status word and
// one word left at zero. Register i gets the value i + 1 in its low word while the high word stays
// zero, so x0 prints as 1, x28 as 0x1d and pc, the last one, as 0x21.
std::vector<std::uint32_t> registers64() {
    std::vector<std::uint32_t> words(70);
    words[0] = 6;
    for (std::uint32_t i = 0; i < 33; ++i) {
        words[2 + 2 * i] = i + 1;
    }
    words[68] = 0x60000000;
    return words;
}

// Gives each test a running child with a 64-bit process record, a named parent and two
// symbolicated threads. Tests that need something else overwrite single fixtures and keep the
// rest.
class CrashTextTest : public CrashTest {
protected:
    // The base SetUp and startChild() must come before the fixtures, since these are registered
    // under the child's pid and task.
    void SetUp() override {
        CrashTest::SetUp();
        // The fraction .125 is exact in binary, so the milliseconds in the report's date line come
        // out as 125 without rounding trouble.
        orvo::Clock::useVirtual(orvo::Date(1'700'000'000.125));
        startChild();
        orvo::ProcessRecords::Fixture process;
        // Parent pid 1, user 501, a 64-bit process, then the start time in seconds and
        // microseconds. The start lies 1000 whole seconds before the frozen clock, which turns
        // 22:13:20 into the launch time 21:56:40, and 250'000 microseconds print as .250.
        process.kernelRecord =
            orvo::ProcessRecords::KernelRecord{1, 501, true, 1'699'999'000, 250'000};
        process.information = orvo::ProcessRecords::Information{
            "Velmar", "Velmar", "/Apps/Velmar.app/Velmar", {}, 12};
        orvo::ProcessRecords::setFixtureForTesting(child_->pid(), process);
        orvo::ProcessRecords::Fixture parent;
        parent.information =
            orvo::ProcessRecords::Information{"initd", "initd", "/sbin/initd", {}, 12};
        orvo::ProcessRecords::setFixtureForTesting(1, parent);
        writeVersion("/System/version.plist", {{"productName", orvo::Value("Lindqvar OS")},
                                               {"productVersion", "9.1"},
                                               {"build", "9A100"}});
        wantSymbols();
        Symbolication::Symbolicator symbolicator;
        symbolicator.images = {image("Velmar", kApp, 0x5000)};
        symbolicator.images[0].symbols = {symbol("main", kApp + 0x100, 0x100, "main.c", 12)};
        // The three frames cover the three forms of a backtrace line. kApp + 0x110 falls inside
        // main, kApp + 0x4000 inside the image but past its one symbol, and 0x7000 outside the
        // image altogether.
        symbolicator.threads = {
            {kCrashedPort, "", "com.tolvane.main-thread", {kApp + 0x110, kApp + 0x4000}},
            {2, "worker", "", {0x7000}}};
        useSymbolicator(symbolicator);
    }
    // The virtual clock is global, so it has to be put back or later tests in the same process
    // would run at the frozen time.
    void TearDown() override {
        orvo::Clock::useReal();
        CrashTest::TearDown();
    }
    // Registers the symbolicator under the child's task. Calling it again after SetUp makes the
    // next report use the new threads and images, and an empty one stands for a task about which
    // nothing could be learned.
    void useSymbolicator(Symbolication::Symbolicator symbolicator) {
        orvo::Symbolication::useFixtureForTesting({{task(), std::move(symbolicator)}});
    }
    // Registers a complete new record instead of amending the one from SetUp, so the path becomes
    // empty and the start time zero. Tests that compare those lines must not call it.
    void setDirtyFlags(std::uint32_t flags, std::uint32_t codeSigning = 0) {
        orvo::ProcessRecords::Fixture process;
        process.kernelRecord = orvo::ProcessRecords::KernelRecord{1, 501, true, 0, 0};
        process.information = orvo::ProcessRecords::Information{"Velmar", "Velmar", "", {}, 12};
        process.dirtyFlags = flags;
        process.codeSigningFlags = codeSigning;
        orvo::ProcessRecords::setFixtureForTesting(child_->pid(), process);
    }
    // Packs a signal, an inner exception type and a low code into one value: crashCode(1, 11, 1)
    // is 0x0b100001. The parts are joined with OR and not masked, so type must stay below 16 and
    // low below 0x100000 or they spill into the field above.
    static std::int64_t crashCode(std::uint64_t type, std::uint64_t signal, std::uint64_t low) {
        return static_cast<std::int64_t>((signal << 24) | (type << 20) | low);
    }
};

}  // namespace

TEST_F(CrashTextTest, GoldenTextOfAWholeReport) {
    // The outer type is 10, but the inner type 1 in the code takes its place in the text, which
    // therefore says EXC_BAD_ACCESS; signal 11 adds SIGSEGV. The second code, 0x10, is the
    // faulting address.
    auto report = crash(10, {crashCode(1, 11, 1), 0x10}, kCrashedPort, 6, registers64());
    std::string pid = std::to_string(child_->pid());
    // Compares the whole text at once, so a moved blank line or a changed pad fails here even if
    // the tests of single sections pass. The incident identifier and pid differ from run to run
    // and are spliced in. Offsets are decimal: 0x110 - 0x100 gives main + 16, and 0x4000 gives
    // 16384 from the image start. The backslashes between question marks keep them from being read
    // as trigraphs.
    EXPECT_EQ(
        report->description(),
        "Incident Identifier: " + report->incidentID() +
            "\n"
            "Pellowtracker Key:   key-of-the-device\n"
            "Hardware Model:      Quennet7,2\n"
            "Process:             Velmar [" +
            pid +
            "]\n"
            "Path:                /Apps/Velmar.app/Velmar\n"
            "Identifier:          Velmar\n"
            "Version:             ?\?\?\n"
            "Code Type:           ARM-64 (Native)\n"
            "Parent Process:      initd [1]\n"
            "\n"
            "Date/Time:           2023-11-14 22:13:20.125 +0000\n"
            "Launch Time:         2023-11-14 21:56:40.250 +0000\n"
            "OS Version:          Orvo 9.1 (9A100)\n"
            "Report Version:      104\n"
            "\n"
            "Exception Type:  EXC_BAD_ACCESS (SIGSEGV)\n"
            "Exception Subtype: KERN_INVALID_ADDRESS at 0x0000000000000010\n"
            "Triggered by Thread:  0\n"
            "\n"
            "Thread 0 name:  Dispatch queue: com.tolvane.main-thread\n"
            "Thread 0 Crashed:\n"
            "0   Velmar                        \t0x0000000100000110 main + 16 (main.c:12)\n"
            "1   Velmar                        \t0x0000000100004000 0x100000000 + 16384\n"
            "\n"
            "Thread 1 name:  worker\n"
            "Thread 1:\n"
            "0   ???                           \t0x0000000000007000 0 + 28672\n"
            "\n"
            "Thread 0 crashed with ARM Thread State (64-bit):\n"
            "    x0: 0x0000000000000001   x1: 0x0000000000000002   x2: 0x0000000000000003   x3: "
            "0x0000000000000004\n"
            "    x4: 0x0000000000000005   x5: 0x0000000000000006   x6: 0x0000000000000007   x7: "
            "0x0000000000000008\n"
            "    x8: 0x0000000000000009   x9: 0x000000000000000a  x10: 0x000000000000000b  x11: "
            "0x000000000000000c\n"
            "   x12: 0x000000000000000d  x13: 0x000000000000000e  x14: 0x000000000000000f  x15: "
            "0x0000000000000010\n"
            "   x16: 0x0000000000000011  x17: 0x0000000000000012  x18: 0x0000000000000013  x19: "
            "0x0000000000000014\n"
            "   x20: 0x0000000000000015  x21: 0x0000000000000016  x22: 0x0000000000000017  x23: "
            "0x0000000000000018\n"
            "   x24: 0x0000000000000019  x25: 0x000000000000001a  x26: 0x000000000000001b  x27: "
            "0x000000000000001c\n"
            "   x28: 0x000000000000001d  fp: 0x000000000000001e   lr: 0x000000000000001f\n"
            "    sp: 0x0000000000000020   pc: 0x0000000000000021 cpsr: 0x60000000\n"
            "\n"
            "Binary Images:\n"
            "0x100000000 - 0x100004fff Velmar arm64  <000102030405060708090a0b0c0d0e0f> "
            "/Apps/Velmar.app/Velmar\n");
}

// Runs pairs of exception type and codes through the decoder and checks both output forms. Rows
// with a single code show that a missing second code reads as zero.
TEST_F(CrashTextTest, ExceptionDetailTable) {
    struct Case {
        std::int32_t type;
        std::vector<std::int64_t> codes;
        std::uint32_t dirty;
        std::string labelled;
        std::string plain;
    };
    // Puts the kind into the top three bits, where the guard and resource rows carry it. The
    // argument is unsigned and 64 bits wide, so kind 4 reaches bit 63 without overflow.
    auto k = [](std::uint64_t kind) { return kind << 61; };
    // For type 10 with inner type 0, the signal bits are stripped before the raw codes are
    // printed, so 6 << 24 shows as zero; dirty flag 0x8 replaces those codes with a launch
    // message. In the guard rows, bits 32 to 34 name the operations and the low part is the port
    // or descriptor, 0x1234 being 4660. In the CPU rows, the low seven bits are the limit and the
    // seconds start at bit 7, so (30 << 7) | 50 reads as 50% over 30 secs. Kind 4 is unknown and
    // falls back to raw codes.
    const Case cases[] = {
        {10,
         {crashCode(1, 11, 1), 0x10},
         0,
         "Exception Subtype: KERN_INVALID_ADDRESS at 0x0000000000000010",
         "KERN_INVALID_ADDRESS at 0x0000000000000010"},
        {1,
         {0x102},
         0,
         "Exception Subtype: EXC_ARM_DA_DEBUG at 0x0000000000000000",
         "EXC_ARM_DA_DEBUG at 0x0000000000000000"},
        {10,
         {crashCode(0, 6, 0), 0x2a},
         0,
         "Exception Codes: 0x0000000000000000, 0x000000000000002a",
         "0x0000000000000000, 0x000000000000002a"},
        {10,
         {crashCode(0, 6, 0), 0x2a},
         0x8,
         "Exception Subtype: LAUNCH_HANG\nException Message: The extension took too much time "
         "to initialize",
         "LAUNCH_HANG The extension took too much time to initialize"},
        {12,
         {static_cast<std::int64_t>(k(1) | (1ull << 32) | (1ull << 34) | 0x1234), 0xabc},
         0,
         "Exception Subtype: GUARD_TYPE_MACH_PORT\nException Message: DESTROY, SET_CONTEXT on "
         "mach port 4660 (guarded with 0x0000000000000abc)",
         "GUARD_TYPE_MACH_PORT DESTROY, SET_CONTEXT on mach port 4660 (guarded with "
         "0x0000000000000abc)"},
        {12,
         {static_cast<std::int64_t>(k(2) | (1ull << 33) | 5)},
         0,
         "Exception Subtype: GUARD_TYPE_FD\nException Message: DUP on file descriptor 5 "
         "(guarded with 0x0000000000000000)",
         "GUARD_TYPE_FD DUP on file descriptor 5 (guarded with 0x0000000000000000)"},
        {11,
         {static_cast<std::int64_t>(k(1) | (2ull << 58) | (30 << 7) | 50), 80},
         0,
         "Exception Subtype: CPU_FATAL\nException Message: (Limit 50%) Observed 80% over 30 secs",
         "CPU_FATAL (Limit 50%) Observed 80% over 30 secs"},
        {11,
         {static_cast<std::int64_t>(k(1) | (10 << 7) | 50), 60},
         0,
         "Exception Subtype: CPU\nException Message: (Limit 50%) Observed 60% over 10 secs",
         "CPU (Limit 50%) Observed 60% over 10 secs"},
        {11,
         {static_cast<std::int64_t>(k(2) | (300ull << 20) | 150), 45000},
         0,
         "Exception Subtype: WAKEUPS\nException Message: (Limit 150/sec) Observed 45000/sec "
         "over 300 secs",
         "WAKEUPS (Limit 150/sec) Observed 45000/sec over 300 secs"},
        {11,
         {static_cast<std::int64_t>(k(3) | 200), 0},
         0,
         "Exception Subtype: MEMORY\nException Message: (Limit 200 MB) Crossed High Water Mark",
         "MEMORY (Limit 200 MB) Crossed High Water Mark"},
        {11,
         {static_cast<std::int64_t>(k(4) | 1)},
         0,
         "Exception Codes: 0x8000000000000001",
         "0x8000000000000001"},
        {5, {}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labelled);
        // Set for each row, even when zero, so that the 0x8 of the launch row does not carry over
        // into the rows after it.
        setDirtyFlags(c.dirty);
        auto report = crash(c.type, c.codes);
        // With the prefix, subtype and message stand on separate labelled lines; without it they
        // are joined by one space. Both come from the same report, so asking for one form must not
        // change the other.
        EXPECT_EQ(report->exceptionCodesDescriptionWithPrefix(true), c.labelled);
        EXPECT_EQ(report->exceptionCodesDescriptionWithPrefix(false), c.plain);
    }
}

TEST_F(CrashTextTest, TypeSignalAndProcessorNames) {
    struct Case {
        std::int32_t type;
        std::int64_t code;
        std::uint32_t codeSigning;
        std::string typeText;
        std::string signalText;
    };
    // An inner type of 0 keeps the outer name EXC_CRASH, while 12 replaces it with EXC_GUARD and
    // leaves no signal to name. Signal 9 gets its suffix from the code signing flag alone. Values
    // without a name fall back to numbers: signal 40 in decimal, type 13 as eight upper-case hex
    // digits.
    const Case cases[] = {
        {10, crashCode(0, 15, 0), 0, "EXC_CRASH", "SIGTRM"},
        {10, crashCode(0, 9, 0), 0, "EXC_CRASH", "SIGKILL"},
        {10, crashCode(0, 9, 0), 0x1000000, "EXC_CRASH", "SIGKILL - CODESIGNING"},
        {10, crashCode(0, 31, 0), 0, "EXC_CRASH", "SIGUSR2"},
        {10, crashCode(0, 40, 0), 0, "EXC_CRASH", "Signal 40"},
        {10, crashCode(12, 0, 0), 0, "EXC_GUARD", ""},
        {13, 0, 0, "0000000D", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalText);
        setDirtyFlags(0, c.codeSigning);
        auto report = crash(c.type, {c.code, 0});
        EXPECT_EQ(report->exceptionTypeDescription(), c.typeText);
        EXPECT_EQ(report->signalName(), c.signalText);
    }
    // The 64-bit types are the 32-bit ones with 0x1000000 added, so 7 and 0x1000007 must give
    // different names. The unnamed type 18 prints as hex 00000012.
    for (auto [type, text] :
         std::vector<std::pair<std::int32_t, std::string>>{{7, "X86"},
                                                           {12, "ARM"},
                                                           {0x1000007, "X86-64"},
                                                           {0x100000C, "ARM-64"},
                                                           {18, "00000012"}}) {
        orvo::ProcessRecords::Fixture process;
        process.information = orvo::ProcessRecords::Information{"V", "V", "", {}, type};
        orvo::ProcessRecords::setFixtureForTesting(child_->pid(), process);
        EXPECT_EQ(crash(1, {1, 0})->cpuTypeDescription(), text);
    }
}

TEST_F(CrashTextTest, RegisterStatesByKind) {
    // Two header words, 9 and the register count 17, precede the registers. Multiples of 0x11 make
    // each slot recognisable: r0 is 0x11, ip the 13th value 0xdd, and cpsr the 17th, 0x121.
    std::vector<std::uint32_t> arm32 = {9, 17};
    for (std::uint32_t i = 1; i <= 17; ++i) {
        arm32.push_back(i * 0x11);
    }
    // Without threads the crashed port cannot be matched to an index, hence "Unknown thread" in
    // the expected texts below.
    useSymbolicator({});
    EXPECT_EQ(crash(1, {1, 0}, kCrashedPort, 1, arm32)->threadStateDescription(),
              "Unknown thread crashed with ARM Thread State (32-bit):\n"
              "    r0: 0x00000011    r1: 0x00000022      r2: 0x00000033      r3: 0x00000044\n"
              "    r4: 0x00000055    r5: 0x00000066      r6: 0x00000077      r7: 0x00000088\n"
              "    r8: 0x00000099    r9: 0x000000aa     r10: 0x000000bb     r11: 0x000000cc\n"
              "    ip: 0x000000dd    sp: 0x000000ee      lr: 0x000000ff      pc: 0x00000110\n"
              "  cpsr: 0x00000121\n");
    // Flavor 5 with two words and flavor 3 with none both count as having no state. Flavor 3 with
    // four words does have one, so it is reported by number and size instead.
    const std::string none = "No thread state (register information) available";
    EXPECT_EQ(crash(1, {1, 0}, kCrashedPort, 5, {1, 2})->threadStateDescription(), none);
    EXPECT_EQ(crash(1, {1, 0}, kCrashedPort, 3, {})->threadStateDescription(), none);
    EXPECT_EQ(crash(1, {1, 0}, kCrashedPort, 3, {1, 2, 3, 4})->threadStateDescription(),
              "Unknown thread crashed with unknown flavor: 3, state_count: 4\n");
}

TEST_F(CrashTextTest, FrameLinesFitIdentifiersTo30Columns) {
    Symbolication::Symbolicator symbolicator;
    // The three names are longer than, equal to and shorter than 30 columns. The first has 44
    // characters and keeps its last 27 behind three dots, that is 23 letters and "tail"; the
    // second stays as it is; the third is padded.
    symbolicator.images = {image(std::string(40, 'L') + "tail", kApp, 0x1000),
                           image(std::string(30, 'T'), kApp + 0x1000, 0x1000),
                           image("Short", kApp + 0x2000, 0x1000)};
    symbolicator.threads = {{kCrashedPort, "", "", {kApp + 1, kApp + 0x1002, kApp + 0x2003}}};
    useSymbolicator(symbolicator);
    // Type 11 with kind 2 is a wakeups report, for which the thread is headed "Attributed" and not
    // "Crashed".
    auto report = crash(11, {static_cast<std::int64_t>(2ull << 61), 0});
    EXPECT_EQ(report->backtraceDescription(),
              "Thread 0 Attributed:\n"
              "0   ..." +
                  std::string(23, 'L') +
                  "tail\t0x0000000100000001 0x100000000 + 1\n"
                  "1   " +
                  std::string(30, 'T') +
                  "\t0x0000000100001002 0x100001000 + 2\n"
                  "2   Short                         \t0x0000000100002003 0x100002000 + 3\n"
                  "\n");
}

TEST_F(CrashTextTest, ThirtyTwoBitFramesAndImagesAtZero) {
    orvo::ProcessRecords::Fixture process;
    // The false marks the process as 32-bit, which shortens frame addresses from 16 to 8 hex
    // digits.
    process.kernelRecord = orvo::ProcessRecords::KernelRecord{1, 501, false, 0, 0};
    process.information = orvo::ProcessRecords::Information{"Velmar", "Velmar", "", {}, 12};
    orvo::ProcessRecords::setFixtureForTesting(child_->pid(), process);
    Symbolication::Symbolicator symbolicator;
    // An image that starts at 0 must still be found for address 0x10. The second frame, 0x5000,
    // lies past its end at 0xfff and so gets question marks and an offset counted from 0.
    symbolicator.images = {image("Zero", 0, 0x1000)};
    symbolicator.threads = {{kCrashedPort, "", "", {0x10, 0x5000}}};
    useSymbolicator(symbolicator);
    auto report = crash(1, {1, 0});
    EXPECT_EQ(report->backtraceDescription(),
              "Thread 0 Crashed:\n"
              "0   Zero                          \t0x00000010 0 + 16\n"
              "1   ???                           \t0x00005000 0 + 20480\n"
              "\n");
    // The start address goes through a pointer format that writes zero as "(nil)", while the end
    // address keeps its plain hex form.
    EXPECT_EQ(
        report->binaryImagesDescription(),
        "Binary Images:\n"
        "(nil) - 0xfff Zero arm64  <000102030405060708090a0b0c0d0e0f> /Apps/Velmar.app/Zero\n");
}

TEST_F(CrashTextTest, ThreadLineAndMissingSections) {
    // With no threads, images or registers, the report keeps a sentence in place of each section,
    // so readers can tell missing data from a cut-off file.
    useSymbolicator({});
    std::string text = crash(1, {1, 0}, kCrashedPort, 5)->description();
    EXPECT_NE(text.find("Triggered by Thread:  Unknown\n\n"), std::string::npos);
    EXPECT_NE(text.find("\nBacktrace not available\n\nNo thread state"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Binary images description not available\n\n"));

    Symbolication::Symbolicator symbolicator;
    // Neither thread is listed under kCrashedPort, so the report cannot say which one triggered
    // it. It highlights the second, which has the deeper stack, and counts from 0.
    symbolicator.threads = {{7, "", "", {1}}, {8, "", "", {1, 2}}};
    useSymbolicator(symbolicator);
    EXPECT_NE(crash(1, {1, 0})->description().find("Highlighted Thread:  1\n\n"),
              std::string::npos);
}

TEST_F(CrashTextTest, NotesErrorsAndTheFailedStart) {
    auto report = crash(1, {1, 0});
    // The note has no line end of its own; the report has to add one and a blank line, or the
    // thread heading would run into it.
    report->setApplicationSpecificInformation("no line end");
    std::string text = report->description();
    EXPECT_NE(text.find("Triggered by Thread:  0\n\nApplication Specific Information:\nno line "
                        "end\n\nThread 0 name:"),
              std::string::npos);

    // An error in place of linker data becomes a section of its own, with the localized
    // description of the error as its last part.
    orvo::DynamicLinkerInfo::useFixtureForTesting(
        {{task(), orvo::Error{orvo::kPosixErrorDomain,
                              5,
                              {{orvo::kLocalizedDescriptionKey, orvo::Value("failure")}}}}});
    EXPECT_NE(crash(1, {1, 0})->description().find(
                  "Vesk Error Message:\n  TASK_VESK_INFO failed: failure\n\nThread 0 name:"),
              std::string::npos);

    // The top frame lies in a symbol whose special name marks a process that did not get as far as
    // running its program. Backtrace and registers would then say nothing about the program, and
    // the report leaves both out but keeps the images.
    Symbolication::Symbolicator failed;
    failed.threads = {{kCrashedPort, "", "", {kApp}}};
    failed.images = {image("Velmar", kApp, 0x1000)};
    failed.images[0].symbols = {
        symbol("___NEW_PROCESS_COULD_NOT_BE_EXECD___", kApp, 0x10, std::nullopt, 0)};
    useSymbolicator(failed);
    // Clears the linker error set above. Its section would otherwise stand between the thread line
    // and the images, which the last check expects to be neighbours.
    orvo::DynamicLinkerInfo::useFixtureForTesting({});
    std::string start = crash(1, {1, 0})->description();
    EXPECT_EQ(start.find("Thread 0 Crashed:"), std::string::npos);
    EXPECT_EQ(start.find("Thread State"), std::string::npos);
    EXPECT_NE(start.find("Triggered by Thread:  0\n\nBinary Images:\n0x100000000 - 0x100000fff"),
              std::string::npos);
}

TEST_F(CrashTextTest, BetaAppsAndActivitySections) {
    orvo::ActivityTracing::Process process;
    process.pid = child_->pid();
    // With the current time set to 48'000'000 below, this breadcrumb at 24'000'000 is shown as 1
    // second old and the message at time 0 as 2.000000, so 24 million ticks make a second.
    process.breadcrumbs = {{24'000'000, "open", 0xab}};
    process.activities = {{0xab, 0, "Save", ""}};
    process.runningActivityByThread = {{77, 0xab}};
    // Messages are found by activity and thread together. This one comes from an image the
    // symbolicator does not know, so that image is listed as external from 0xffff000000000000 on,
    // and offset 4 prints as 0xffff000000000004.
    process.activityMessages[{0xab, 77}] = {
        {0, Symbolication::Uuid{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, "/x/Ext", 4,
         "saving"}};
    orvo::ActivityTracing::useFixtureForTesting({true, 0, {process}, {}});
    // Maps the crashed port to thread id 77, the link between the backtrace and the activity data.
    // This is what places the activity under thread 0 and ahead of thread 1.
    orvo::ThreadStates::useFixtureForTesting({{{task(), kCrashedPort}, {{}, 77}}});
    stallwatch::OSActivityInfo::setNowForTesting(48'000'000);
    auto report = crash(1, {1, 0});
    ASSERT_NE(report->activityInfo(), nullptr);
    std::string text = report->description();
    // The version is 105 when activity data is present, against 104 in the golden text without it.
    EXPECT_NE(text.find("Report Version:      105\n"), std::string::npos);
    EXPECT_NE(text.find("Breadcrumb Trail: (reverse chronological seconds)\n"
                        "1      open (Activity ID: 0x00000000000000ab)\n\n"
                        "Thread 0 name:"),
              std::string::npos);
    EXPECT_NE(text.find("0x0000000100004000 0x100000000 + 16384\n\n"
                        "Activity ID:             0x00000000000000ab\n"
                        "Activity Name:           Save\n"
                        "Activity Breadcrumb:     open\n"
                        "Activity Running Time:   2.000000 sec\n\n"
                        "Trace Messages (reverse chronological seconds):\n"
                        "2.000000     Ext                       \t0xffff000000000004 saving\n\n"
                        "Thread 1 name:"),
              std::string::npos);
    EXPECT_TRUE(
        text.ends_with("\nExternal Binary Images:\n"
                       "0xffff000000000000 - 0xffff0000ffffffff Ext arm  "
                       "<09090909090909090909090909090909> /x/Ext\n"));
}

TEST_F(CrashTextTest, ResourceSectionsOnlyForResourceExceptionsOfAProcess) {
    // Neither tool path exists, so the output holds the failure to open it, errno 2 being "no such
    // file". That shows the section was attempted without running a real tool.
    CrashReport::setDiagnosticToolsForTesting(stallwatch::DiagnosticTools{
        root_ + "/missing-map", "map", root_ + "/missing-heap", "heap"});
    std::string memory = crash(11, {static_cast<std::int64_t>(3ull << 61), 0})->description();
    EXPECT_NE(memory.find("\nDiagnostic Output: map\nUnable to open '" + root_ +
                          "/missing-map' (errno 2)\nDiagnostic Output: heap\n"),
              std::string::npos);
    // Wakeups share type 11 with the memory case and differ in the kind bits alone, so this checks
    // that the kind decides and not just the type.
    std::string wakeups = crash(11, {static_cast<std::int64_t>(2ull << 61), 0})->description();
    EXPECT_EQ(wakeups.find("Diagnostic Output"), std::string::npos);
    EXPECT_EQ(crash(1, {1, 0})->description().find("Diagnostic Output"), std::string::npos);
    // The tools are a static setting and would stay in force for later tests if not reset.
    CrashReport::setDiagnosticToolsForTesting(std::nullopt);
}

TEST_F(CrashTextTest, ZeroAddressesKeepThePrintfForms) {
    Symbolication::Symbolicator symbolicator;
    // Address 0 belongs to no image here, and the 64-bit record from SetUp asks for the 18-column
    // form.
    symbolicator.threads = {{kCrashedPort, "", "", {0}}};
    useSymbolicator(symbolicator);
    // "%#018qx" of 0 has no "0x" and pads with zeros to 18 digits; "%#qx" of 0 is "0".
    EXPECT_EQ(crash(1, {1, 0})->backtraceDescription(),
              "Thread 0 Crashed:\n"
              "0   ???                           \t000000000000000000 0 + 0\n"
              "\n");
}
