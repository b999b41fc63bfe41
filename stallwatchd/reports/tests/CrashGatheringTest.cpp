/*
 * Checks what a CrashReport gathers while it is constructed: exception codes, process facts,
 * registers, notes, images, threads, linker errors and bundle data. A real child process supplies
 * memory and process records, while fixtures supply what must be exact, such as symbols and
 * sampled threads. The symbol fixtures point at addresses inside the child, so the report follows
 * them into live memory. Fixtures and preferences must be set before crash() is called; bundle
 * facts arrive later, through loadBundleInfo().
 */
#include <unistd.h>

#include "platform/kernel/TaskPorts.h"
#include "stallwatchd/reports/tests/CrashFixture.h"

using orvo::Symbolication;
using stallwatch::CrashReport;

namespace {

Symbolication::Symbol symbol(std::string name, std::uint64_t start, std::uint64_t size,
                             std::optional<std::string> file = std::nullopt,
                             std::uint32_t line = 0) {
    Symbolication::Symbol s;
    s.name = std::move(name);
    s.start = start;
    s.size = size;
    s.sourceFile = std::move(file);
    s.sourceLine = line;
    return s;
}

class CrashGatheringTest : public CrashTest {
protected:
    // The child's image with the symbols a crash reporter reads, and the platform's base library.
    Symbolication::Symbolicator childSymbolicator(const ReportChildProcess& child) {
        // These addresses differ from child to child, so a symbolicator fits only the child it was
        // built from.
        const auto& a = child.addresses();
        Symbolication::Image app;
        app.name = "Velmar";
        // The "/./" is there on purpose: the tests expect the path to come out as
        // /Apps/Velmar.app/Velmar.
        app.path = "/Apps/Velmar.app/./Velmar";
        app.uuid = Symbolication::Uuid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        app.architecture = "arm64";
        // The segments are out of address order. The image is expected to start at the lower
        // __TEXT_EXEC and to span 0x4000 + 0x1000 = 0x5000 bytes, with __DATA left out.
        app.segments = {{"__TEXT", 0x100004000, 0x1000},
                        {"__TEXT_EXEC", 0x100000000, 0x4000},
                        {"__DATA", 0x100008000, 0x1000}};
        // The hints symbol is listed twice at one address, to show that a repeated symbol does not
        // double the hints.
        app.symbols = {symbol("___pellowtracker_info__", a.infoPointer, 8),
                       symbol("___pellowtracker_file__", a.filePointer, 8),
                       symbol("___pellowtracker_binary_image_hints__", a.hintsPointer, 8),
                       symbol("___pellowtracker_binary_image_hints__", a.hintsPointer, 8),
                       symbol("main", 0x100000100, 0x100, "main.c", 12)};
        Symbolication::Image base;
        base.name = stallwatch::kBaseLibraryImage;
        base.path = "/usr/lib/libtolvane_base.so";
        // This image lies far below the app but is listed after it, so the sorting of images by
        // address shows.
        base.segments = {{"MACH_HEADER", 0x7000, 0x1000}};
        base.symbols = {symbol("__last_exception_backtrace__", a.lastException, 32)};
        Symbolication::Symbolicator symbolicator;
        symbolicator.images = {app, base};
        return symbolicator;
    }
};

}  // namespace

TEST_F(CrashGatheringTest, CrashExceptionsAreDecodedFromTheFirstCode) {
    startChild();
    struct Case {
        std::int32_t type;
        std::vector<std::int64_t> codes;
        std::int32_t decodedType;
        std::int32_t signal;
        std::vector<std::int64_t> decodedCodes;
    };
    // The first code packs three values: 0x0B100001 holds signal 0x0B = 11 in the top byte,
    // original type 1 in the next four bits and code 0x00001 in the low twenty. In 0x06000000 the
    // type bits are 0, so type 10 stays. Type 1 is not unpacked, and an empty code list leaves the
    // signal at 0.
    const Case cases[] = {
        {10, {0x0B100001, 0x10}, 1, 11, {0x00001, 0x10}},
        {10, {0x06000000, 0}, 10, 6, {0, 0}},
        {10, {}, 10, 0, {}},
        {1, {0x0B100001, 0x10}, 1, 0, {0x0B100001, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto report = crash(c.type, c.codes);
        EXPECT_EQ(report->exceptionType(), c.decodedType);
        EXPECT_EQ(report->signal(), c.signal);
        EXPECT_EQ(report->exceptionCode(), c.decodedCodes);
        EXPECT_EQ(report->pid(), child_->pid());
    }
}

TEST_F(CrashGatheringTest, TaskIsFoundFromThePidInTheSecondCodeOnly) {
    startChild();
    // No task port is given, so the child can be reached only through the pid in the second code.
    // The parent is this test process, which started it.
    CrashReport found(CrashReport::kNoPort, 10, {0x06000000, child_->pid()}, kCrashedPort, 6,
                      nullptr, 0);
    EXPECT_EQ(found.pid(), child_->pid());
    EXPECT_EQ(found.task(), task());
    EXPECT_EQ(found.parentPid(), ::getpid());

    // With one code there is no pid to look up, so the process fields keep their starting values.
    CrashReport lost(CrashReport::kNoPort, 10, {0x06000000}, kCrashedPort, 6, nullptr, 0);
    EXPECT_EQ(lost.task(), CrashReport::kNoPort);
    EXPECT_EQ(lost.pid(), 0);
    EXPECT_EQ(lost.parentPid(), 0);  // creation ended after the failed lookup
}

TEST_F(CrashGatheringTest, ProcessFactsOfARealChild) {
    // The value "a=b" shows that entries are split at the first equals sign; an entry without one
    // is dropped.
    startChild("", {"REPORT_VALUE=a=b", "NO_EQUALS", "HOME=/home/tester"});
    auto report = crash(1, {1, 0x10});
    EXPECT_EQ(report->environment(), (std::map<std::string, std::string>{
                                         {"REPORT_VALUE", "a=b"}, {"HOME", "/home/tester"}}));
    EXPECT_EQ(report->parentPid(), ::getpid());
    EXPECT_EQ(report->parentProcessName(), "stallwatchd_report_tests");
    EXPECT_EQ(report->processName(), "stallwatchd-report-child");
    EXPECT_EQ(report->executablePath(), REPORT_CHILD);
    // The process table keeps 15 characters, so "stallwatchd-report-child" becomes
    // "stallwatchd-rep".
    EXPECT_EQ(report->procTableName(), std::string("stallwatchd-report-child").substr(0, 15));
    EXPECT_EQ(report->uid(), ::geteuid());
    EXPECT_TRUE(report->is64Bit());
    // The bit 0x1000000 marks a 64-bit processor type.
    EXPECT_EQ(report->cpuType() & 0x1000000, 0x1000000);
    // The child may have no image identifier, so empty is accepted. Otherwise it has 32
    // hexadecimal digits and 4 hyphens, 36 characters, in lower case.
    EXPECT_TRUE(report->slice_uuid().empty() || report->slice_uuid().size() == 36);
    EXPECT_EQ(report->slice_uuid().find_first_of("ABCDEF"), std::string::npos);
}

TEST_F(CrashGatheringTest, SixtyFourBitProcessorTypes) {
    startChild();
    struct Case {
        std::int32_t reported;
        bool is64Bit;
        std::int32_t kept;
    };
    // For a 64-bit process the bit 0x1000000 is added to types 12, 7 and 18, so 12 = 0xC becomes
    // 0x100000C. A 32-bit process keeps 12, and the type 99 is kept unchanged although the process
    // is 64-bit.
    for (const Case& c : {Case{12, true, 0x100000C}, Case{7, true, 0x1000007},
                          Case{18, true, 0x1000012}, Case{12, false, 12}, Case{99, true, 99}}) {
        orvo::ProcessRecords::Fixture fixture;
        fixture.kernelRecord = orvo::ProcessRecords::KernelRecord{1, 501, c.is64Bit, 0, 0};
        fixture.information =
            orvo::ProcessRecords::Information{"Velmar", "Velmar", "", {}, c.reported};
        // Replaces the records of the running child under its own pid, so each round changes only
        // the processor type and the 64-bit flag.
        orvo::ProcessRecords::setFixtureForTesting(child_->pid(), fixture);
        EXPECT_EQ(crash(1, {1, 0})->cpuType(), c.kept) << c.reported;
    }
}

TEST_F(CrashGatheringTest, RegisterStatesAreZeroFilledAndCutAt144Words) {
    startChild();
    std::vector<std::uint32_t> long_state(200);
    for (std::size_t i = 0; i < long_state.size(); ++i) {
        // Each word holds its index plus one, so the last word kept, at index 143, must be 144.
        long_state[i] = static_cast<std::uint32_t>(i + 1);
    }
    auto cut = crash(1, {1, 0}, kCrashedPort, 6, long_state);
    EXPECT_EQ(cut->threadStateCount(), 144u);
    EXPECT_EQ(cut->threadState()[143], 144u);
    auto none = crash(1, {1, 0}, kCrashedPort, 6, {});
    EXPECT_EQ(none->threadStateCount(), 0u);
    // The state array can be read in full even when no words were given; it is then all zeros, not
    // leftover memory.
    EXPECT_TRUE(std::all_of(none->threadState().begin(), none->threadState().end(),
                            [](std::uint32_t w) { return w == 0; }));
    auto shorter = crash(1, {1, 0}, kCrashedPort, 6, {7, 8});
    EXPECT_EQ(shorter->threadState()[1], 8u);
    EXPECT_EQ(shorter->threadState()[2], 0u);
}

TEST_F(CrashGatheringTest, NotesOfTheProcessMemoryWithSymbols) {
    std::string notesFile = notesFolder_ + "/velmar.notes";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // child and the report need it.
    std::ofstream(notesFile) << "file note";
    const auto& child = startChild(notesFile);
    wantSymbols();
    orvo::Symbolication::useFixtureForTesting({{task(), childSymbolicator(child)}});
    orvo::DynamicLinkerInfo::useFixtureForTesting(
        {{task(), orvo::DynamicLinkerInfo::Record{child.addresses().linkerRecord, 112, 1}}});
    auto report = crash(1, {1, 0x10});
    // The note in the child's memory comes first, then the text of the file it names. The file is
    // used up by this: it must be gone afterwards.
    EXPECT_EQ(report->applicationSpecificInformation(),
              "note kept for the crash reporter\nfile note\n");
    EXPECT_FALSE(std::filesystem::exists(notesFile));
    EXPECT_EQ(report->lastExceptionBacktrace(), "(0x1234  0xabc)");
    // The map is keyed by the cleaned path, and the doubled hints symbol still leaves one entry.
    ASSERT_EQ(report->binaryImageHints().size(), 1u);
    EXPECT_EQ(report->binaryImageHints().begin()->first, "/Apps/Velmar.app/Velmar");
    EXPECT_TRUE(report->isVeskError());
    EXPECT_TRUE(report->execFailureError());
    EXPECT_EQ(report->veskErrorString(),
              "Library not loaded: /usr/lib/libgone.so\n  Vesk Version: vesk-421\n");

    const auto& images = report->binaryImages();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].identifier, "libtolvane_base.so");  // sorted by start address
    EXPECT_EQ(images[1].identifier, "Velmar");
    EXPECT_EQ(images[1].path, "/Apps/Velmar.app/Velmar");
    EXPECT_EQ(images[1].displayName, "Velmar Display");
    EXPECT_EQ(images[1].startAddress, 0x100000000u);
    EXPECT_EQ(images[1].size, 0x5000u);
    // The end of an image is exclusive: 0x100000000 + 0x5000 = 0x100005000 is the first address
    // outside, and 0x100004FFF the last one inside.
    EXPECT_EQ(report->binaryImageDictionaryForAddress(0x100004FFF), &images[1]);
    EXPECT_EQ(report->binaryImageDictionaryForAddress(0x100005000), nullptr);
}

TEST_F(CrashGatheringTest, NotesFilesOutsideTheReportersFolderAreNeitherReadNorRemoved) {
    std::string outside = root_ + "/private.txt";
    std::ofstream(outside) << "secret";
    std::string link = notesFolder_ + "/link.notes";
    std::filesystem::create_symlink(outside, link);
    // Three ways out of the folder: a plain outside path, a link that lies inside but leads out,
    // and a path that begins in the folder and climbs with "..". Checking only how the path starts
    // would let the last two through.
    for (const std::string& path : {outside, link, notesFolder_ + "/../../private.txt"}) {
        SCOPED_TRACE(path);
        const auto& child = startChild(path);
        wantSymbols();
        // Set again in each round, because a new child brings a new task number and new addresses.
        orvo::Symbolication::useFixtureForTesting({{task(), childSymbolicator(child)}});
        auto report = crash(1, {1, 0x10});
        // Refusing the file must not cost the note held in memory.
        EXPECT_EQ(report->applicationSpecificInformation(), "note kept for the crash reporter\n");
        EXPECT_TRUE(std::filesystem::exists(outside));
    }
}

TEST_F(CrashGatheringTest, WithoutSymbolsNoNotesAreReadAndFramesHaveOnlyAddresses) {
    const auto& child = startChild();
    Symbolication::Symbolicator symbolicator = childSymbolicator(child);
    // The address lies inside "main", so a symbol could be found; it stays unset because
    // wantSymbols() was not called. The images are still listed.
    symbolicator.threads = {{kCrashedPort, "main", "", {0x100000110}}};
    orvo::Symbolication::useFixtureForTesting({{task(), symbolicator}});
    auto report = crash(1, {1, 0x10});
    EXPECT_EQ(report->applicationSpecificInformation(), "");
    ASSERT_EQ(report->backtraces().size(), 1u);
    EXPECT_EQ(report->backtraces()[0][0].address, 0x100000110u);
    EXPECT_FALSE(report->backtraces()[0][0].symbol);
    EXPECT_EQ(report->binaryImages().size(), 2u);
}

TEST_F(CrashGatheringTest, ThreadsCrashedHighlightedLabelsAndAbort) {
    const auto& child = startChild();
    wantSymbols();
    Symbolication::Symbolicator symbolicator = childSymbolicator(child);
    // Covers 0x100000400 to 0x10000040F, so the top frame of thread 0x4, at 0x100000404, resolves
    // to "abort".
    symbolicator.images[0].symbols.push_back(symbol("abort", 0x100000400, 0x10));
    symbolicator.threads = {{0x1, "", "", {0x100000110}},
                            {0x2, "worker", "com.tolvane.queue", {0x100000110, 0x2, 0x3}},
                            {kCrashedPort, "", "com.tolvane.main", {0x100000110, 0x1, 0x2}},
                            {0x4, "aborter", "", {0x100000404, 0x100000110}}};
    orvo::Symbolication::useFixtureForTesting({{task(), symbolicator}});
    // Registers of the aborting thread, chosen to differ from the state passed to crash(), so the
    // source of the final state is visible.
    orvo::ThreadStates::useFixtureForTesting({{{task(), 0x4}, {{9, 17, 42}, 0}}});
    auto plain = crash(1, {1, 0x10});
    // The crashed thread is the one whose port was passed in, at index 2. Thread 0x4 sits in
    // abort() too, but does not count for an exception of type 1.
    EXPECT_EQ(plain->crashedThreadNumber(), 2);
    EXPECT_EQ(plain->highlightedThreadNumber(), 1);
    // A name and a queue label are joined by two spaces; either stands alone when the other is
    // empty.
    EXPECT_EQ(plain->threadNames(),
              (std::vector<std::string>{"", "worker  Dispatch queue: com.tolvane.queue",
                                        "Dispatch queue: com.tolvane.main", "aborter"}));
    const auto& frame = plain->backtraces()[0][0];
    EXPECT_EQ(frame.symbol, "main");
    // The frame at 0x100000110 is 0x10 bytes into "main", and the report keeps the start of the
    // symbol beside the address.
    EXPECT_EQ(frame.symbolStart, 0x100000100u);
    EXPECT_EQ(frame.sourceFile, "main.c");
    EXPECT_EQ(frame.sourceLine, 12u);

    // Signal 6 from the first code moves the crash to the thread found in abort(). Port, number
    // and registers must move together, so the passed state {1, 1, 1} gives way to {9, 17, 42}.
    auto aborted = crash(10, {0x06000000, 0}, kCrashedPort, 6, {1, 1, 1});
    EXPECT_EQ(aborted->crashedThreadNumber(), 3);
    EXPECT_EQ(aborted->thread(), 0x4u);
    EXPECT_EQ(aborted->threadState()[2], 42u);
    EXPECT_EQ(aborted->threadStateCount(), 3u);
}

TEST_F(CrashGatheringTest, NoSampledThreadLeavesBothThreadNumbersUnknown) {
    const auto& child = startChild();
    orvo::Symbolication::useFixtureForTesting({{task(), childSymbolicator(child)}});
    auto report = crash(1, {1, 0x10});
    // -1 stands for "unknown", because 0 is a valid thread index.
    EXPECT_EQ(report->crashedThreadNumber(), -1);
    EXPECT_EQ(report->highlightedThreadNumber(), -1);
    EXPECT_TRUE(report->backtraces().empty());
}

TEST_F(CrashGatheringTest, PlatformErrorsWhileWalkingBecomeTheInternalError) {
    const auto& child = startChild();
    Symbolication::Symbolicator symbolicator = childSymbolicator(child);
    orvo::Error failure{"SymbolicationErrorDomain", 3, {}};
    // The walk over the images fails although the symbolicator holds two. The report is still
    // built, with no images and the error's own description kept as text.
    symbolicator.imageWalkFailure = failure;
    orvo::Symbolication::useFixtureForTesting({{task(), symbolicator}});
    auto report = crash(1, {1, 0x10});
    EXPECT_TRUE(report->binaryImages().empty());
    EXPECT_EQ(report->internalError(), failure.description() + "\n");
}

TEST_F(CrashGatheringTest, DynamicLinkerFailuresAreFatal) {
    startChild();
    orvo::Symbolication::useFixtureForTesting({{task(), {}}});
    // The entry for the task is an error here, and its localized description must end up in the
    // message.
    orvo::DynamicLinkerInfo::useFixtureForTesting(
        {{task(),
          orvo::Error{orvo::kPosixErrorDomain,
                      5,
                      {{orvo::kLocalizedDescriptionKey, orvo::Value("(os/kern) failure")}}}}});
    auto failed = crash(1, {1, 0});
    EXPECT_TRUE(failed->isVeskError());
    EXPECT_EQ(failed->veskErrorString(), "TASK_VESK_INFO failed: (os/kern) failure");
    // This time a record is found, but its last field is 7 where the readable record of the notes
    // test has 1, so it is refused before its contents count.
    orvo::DynamicLinkerInfo::useFixtureForTesting(
        {{task(), orvo::DynamicLinkerInfo::Record{0x1000, 60, 7}}});
    EXPECT_EQ(crash(1, {1, 0})->veskErrorString(), "TASK_VESK_INFO failed with unknown type");
    // No entry for the task is not a failure: the report then has no linker error.
    orvo::DynamicLinkerInfo::useFixtureForTesting({});
    EXPECT_FALSE(crash(1, {1, 0})->isVeskError());
}

TEST_F(CrashGatheringTest, ActivityInformationFollowsThePreferenceAndTheProcessName) {
    startChild();
    orvo::ActivityTracing::useFixtureForTesting({true, 0, {}, {}});
    // No preference has been stored yet, so activity information is gathered by default.
    EXPECT_NE(crash(1, {1, 0})->activityInfo(), nullptr);
    setDiagnostics(false);
    EXPECT_EQ(crash(1, {1, 0})->activityInfo(), nullptr);
    // Switched back on first, so that the process name alone explains the missing information
    // below.
    setDiagnostics(true);
    orvo::ProcessRecords::Fixture tavrend;
    tavrend.information = orvo::ProcessRecords::Information{"tavrend", "tavrend", "", {}, 12};
    orvo::ProcessRecords::setFixtureForTesting(child_->pid(), tavrend);
    EXPECT_EQ(crash(1, {1, 0})->activityInfo(), nullptr);
}

TEST_F(CrashGatheringTest, BundleFactsOfABetaApp) {
    startChild();
    std::string app = root_ + "/Apps/Velmar.app";
    std::filesystem::create_directories(app);
    auto info = orvo::PropertyList::write(
        orvo::Value(orvo::Dictionary{{"CFBundleIdentifier", orvo::Value("com.tolvane.Velmar")},
                                     {"CFBundleVersion", orvo::Value("812")},
                                     {"CFBundleShortVersionString", orvo::Value("3.1")}}),
        orvo::PropertyList::Format::Xml);
    // The property list lies beside the executable named in the process fixture, which is how the
    // report can get from the path to the bundle.
    std::ofstream(app + "/Info.plist") << std::string(info->begin(), info->end());
    orvo::ProcessRecords::Fixture fixture;
    fixture.kernelRecord = orvo::ProcessRecords::KernelRecord{1, 501, true, 0, 0};
    fixture.information =
        orvo::ProcessRecords::Information{"Velmar", "Velmar", app + "/Velmar", {}, 12};
    orvo::ProcessRecords::setFixtureForTesting(child_->pid(), fixture);
    orvo::ApplicationRegistry::AppRecord record;
    record.storeItemIdentifier = 4242;
    record.vendorIdentifier = "6A2F5E0C-0000-4000-8000-000000000001";
    record.storeCohort = "cohort";
    record.entitlements = {{"beta-reports-active", orvo::Value(true)}};
    // The registry is keyed by bundle identifier, so the store facts can be found only after
    // Info.plist has been read.
    orvo::ApplicationRegistry::useFixtureForTesting({{{"com.tolvane.Velmar", record}}, {}});

    auto report = crash(1, {1, 0});
    // Until loadBundleInfo() runs, the process name serves as identifier and the version is
    // unknown. The escapes below only spell three question marks.
    EXPECT_EQ(report->processIdentifier(), "Velmar");
    EXPECT_EQ(report->processVersion(), "?\?\?");
    report->loadBundleInfo();
    EXPECT_EQ(report->bundle_id(), "com.tolvane.Velmar");
    EXPECT_EQ(report->processIdentifier(), "com.tolvane.Velmar");
    // The bundle version comes first and the short version follows in parentheses.
    EXPECT_EQ(report->processVersion(), "812 (3.1)");
    EXPECT_EQ(report->store_item_id(), 4242);
    EXPECT_EQ(report->cohort_id(), "cohort");
    EXPECT_TRUE(report->is_beta());
    // The identifier begins with "com.tolvane.", which alone must not make the app first-party.
    EXPECT_FALSE(report->is_first_party());
}

TEST_F(CrashGatheringTest, TaskLookupAndMemoryReadsFailCleanly) {
    const auto& child = startChild();
    auto note = orvo::TaskPorts::read(task(), child.addresses().infoPointer, 8);
    ASSERT_TRUE(note);
    // Address 0x10 is not mapped in the child, so the read must come back as an error and not as
    // zero bytes.
    auto unmapped = orvo::TaskPorts::read(task(), 0x10, 8);
    ASSERT_FALSE(unmapped);
    EXPECT_EQ(unmapped.error().code, EFAULT);
    // The address is readable, so it is the length, one byte over the limit, that gets this
    // refused.
    EXPECT_FALSE(orvo::TaskPorts::read(task(), child.addresses().infoPointer,
                                       orvo::TaskPorts::kMaxRead + 1));
    auto report = crash(1, {1, 0});
    EXPECT_EQ(report->copyStringFromTask(task(), 0x10), std::nullopt);
    // A failed read gives 0 here, so callers cannot tell it from a stored zero; the string read
    // above gives no value instead.
    EXPECT_EQ(report->readAddressFromMemory(0x10), 0u);

    // The pid is saved first, since child_ is empty after the reset.
    pid_t gone = child_->pid();
    child_.reset();  // killed and reaped
    auto lookup = orvo::TaskPorts::forPid(gone);
    ASSERT_FALSE(lookup);
    EXPECT_EQ(lookup.error().code, ESRCH);
    // Neither 0 nor kNoPort names a task, so both must give an error instead of some process's
    // pid.
    EXPECT_FALSE(orvo::TaskPorts::pidFor(0));
    EXPECT_FALSE(orvo::TaskPorts::pidFor(CrashReport::kNoPort));
}
