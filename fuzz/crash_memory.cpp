// The crash report's readers of the crashed process's memory, with the fuzzer as that process:
// the last exception's backtrace text, the crash-reporter notes (a text and a property list of
// image hints, each found through a pointer a symbol holds) and the dynamic linker's error record
// with its texts. The symbols and the record come from their fixture providers; each text is put
// at the end of a mapping followed by an unreadable page, so that a text without its NUL reaches
// the readers' page-end path. The first byte chooses the linker record's layout (bit 0: 32-bit)
// and whether the texts keep their NUL (bit 1); a second notes pointer (to anywhere in the
// process, or to nothing), the exception codes and the register state come from the input too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "platform/defaults/PreferenceStore.h"
#include "platform/kernel/DynamicLinkerInfo.h"
#include "platform/kernel/ProcessRecords.h"
#include "platform/kernel/Symbolication.h"
#include "stallwatchd/reports/CrashReport.h"

namespace {

// Pages of this process, the last one unreadable; texts are placed so that they end where the
// readable part ends.
class Arena {
public:
    static constexpr std::size_t kPages = 3;

    Arena() : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
        void* made = ::mmap(nullptr, (kPages + 1) * page_, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (made == MAP_FAILED) {
            std::abort();
        }
        base_ = static_cast<std::uint8_t*>(made);
        ::mprotect(base_ + kPages * page_, page_, PROT_NONE);
    }
    std::uint64_t placeAtEnd(const std::string& bytes) {
        std::size_t length = std::min(bytes.size(), kPages * page_);
        std::uint8_t* at = base_ + kPages * page_ - length;
        std::memcpy(at, bytes.data(), length);
        return reinterpret_cast<std::uint64_t>(at);
    }

private:
    std::size_t page_;
    std::uint8_t* base_ = nullptr;
};

Arena& arena(int k) {
    static Arena arenas[6];
    return arenas[k];
}

std::uint64_t* slots() {
    static std::uint64_t words[3];
    return words;
}

std::uint64_t text(FuzzedDataProvider& input, int k, bool terminated) {
    std::string bytes = input.ConsumeRandomLengthString(3 * 4096);
    if (terminated) {
        bytes.push_back('\0');
    }
    return arena(k).placeAtEnd(bytes);
}

void setUp() {
    static const bool done = [] {
        std::string pattern = "/tmp/orvo-fuzz-crash-XXXXXX";
        ::setenv("ORVO_ROOT", ::mkdtemp(pattern.data()), 1);
        const auto user = orvo::PreferenceStore::User::current();
        orvo::PreferenceStore::setValue("SymbolicateCrashes", orvo::Value(true),
                                        stallwatch::kPellowtrackerDomain, user,
                                        orvo::PreferenceStore::Host::any());
        orvo::PreferenceStore::setValue(
            "Diagnostics", orvo::Value(false), stallwatch::kPellowtrackerDomain,
            orvo::PreferenceStore::User::named("mobile"), orvo::PreferenceStore::Host::current());
        // The process's own records are given: reading them (and its executable's identifier)
        // would cost more than the readers under test.
        orvo::ProcessRecords::Fixture records;
        records.kernelRecord = orvo::ProcessRecords::KernelRecord{1, ::getuid(), true, 1, 0};
        records.information = orvo::ProcessRecords::Information{
            "Fuzzed", "Fuzzed", "/Apps/Fuzzed.app/Fuzzed", {"HOME=/var/mobile"}, 7};
        records.executableUuid = orvo::ProcessRecords::Uuid{};
        records.dirtyFlags = 0;
        orvo::ProcessRecords::setFixtureForTesting(::getpid(), records);
        orvo::ProcessRecords::setFixtureForTesting(1, {});
        stallwatch::CrashReport::setDiagnosticToolsForTesting(
            stallwatch::DiagnosticTools{"/nonexistent/pmap", "pmap", "/nonexistent/heap", "heap"});
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setUp();
    FuzzedDataProvider input(data, size);
    const std::uint8_t mode = input.ConsumeIntegral<std::uint8_t>();
    const bool narrow = (mode & 1) != 0;
    const bool terminated = (mode & 2) != 0;
    const auto task = static_cast<std::uint32_t>(::getpid());

    std::uint64_t* pointers = slots();
    const std::uint64_t backtrace = text(input, 0, terminated);
    pointers[0] = text(input, 1, terminated);
    pointers[1] = text(input, 2, terminated);
    pointers[2] = input.ConsumeIntegral<std::uint64_t>();  // anywhere, or nowhere

    std::string record = input.ConsumeBytesAsString(narrow ? 60 : 112);
    record.resize(narrow ? 60 : 112);
    const std::size_t width = narrow ? 4 : 8;
    const std::uint64_t message = text(input, 3, terminated);
    const std::uint64_t version = text(input, 4, terminated);
    std::memcpy(record.data() + (narrow ? 32 : 56), &message, width);
    std::memcpy(record.data() + (narrow ? 28 : 48), &version, width);
    const std::uint64_t recordAddress = arena(5).placeAtEnd(record);

    orvo::Symbolication::Image base;
    base.name = stallwatch::kBaseLibraryImage;
    base.path = std::string("/usr/lib/") + stallwatch::kBaseLibraryImage;
    base.segments = {{"__TEXT", 0x7000, 0x1000}};
    base.symbols = {
        {"__last_exception_backtrace__", backtrace, 8, {}, 0},
        {"___pellowtracker_info__", reinterpret_cast<std::uint64_t>(&pointers[0]), 8, {}, 0},
        {"___pellowtracker_binary_image_hints__",
         reinterpret_cast<std::uint64_t>(&pointers[1]),
         8,
         {},
         0},
        {"___pellowtracker_info__", reinterpret_cast<std::uint64_t>(&pointers[2]), 8, {}, 0}};
    orvo::Symbolication::Symbolicator symbolicator;
    symbolicator.images = {base};
    orvo::Symbolication::useFixtureForTesting({{task, symbolicator}});
    orvo::DynamicLinkerInfo::Record linker;
    linker.address = recordAddress;
    linker.size = record.size();
    linker.format = narrow ? 0 : 1;
    orvo::DynamicLinkerInfo::useFixtureForTesting({{task, linker}});

    std::vector<std::int64_t> codes;
    for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 3); n > 0; --n) {
        codes.push_back(input.ConsumeIntegral<std::int64_t>());
    }
    std::vector<std::uint32_t> state;
    while (input.remaining_bytes() >= 4 && state.size() < 200) {
        state.push_back(input.ConsumeIntegral<std::uint32_t>());
    }
    stallwatch::CrashReport crash(task, input.ConsumeBool() ? 10 : 1, codes, 0x1303, 6,
                                  state.empty() ? nullptr : state.data(),
                                  static_cast<std::uint32_t>(state.size()));
    (void)crash.description();
    return 0;
}
