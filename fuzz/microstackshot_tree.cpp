// The call tree a resource report merges from the kernel's microstackshot records of the crashed
// process, through the records' fixture provider: the input is the records. The crashed process
// is process 1 (its task records name it so); the report is made once, each input is one taking
// of the records.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/defaults/PreferenceStore.h"
#include "platform/kernel/Microstackshots.h"
#include "platform/kernel/Symbolication.h"
#include "stallwatchd/reports/CrashReport.h"

namespace {

constexpr std::uint64_t kApp = 0x100000000;

stallwatch::CrashReport& report() {
    static const std::unique_ptr<stallwatch::CrashReport> made = [] {
        std::string pattern = "/tmp/orvo-fuzz-microstackshot-XXXXXX";
        ::setenv("ORVO_ROOT", ::mkdtemp(pattern.data()), 1);
        orvo::PreferenceStore::setValue(
            "Diagnostics", orvo::Value(false), stallwatch::kPellowtrackerDomain,
            orvo::PreferenceStore::User::named("mobile"), orvo::PreferenceStore::Host::current());
        const std::uint32_t task = 1;
        orvo::Symbolication::Image app;
        app.name = "Velmar";
        app.path = "/Apps/Velmar.app/Velmar";
        app.uuid = orvo::Symbolication::Uuid{};
        app.segments = {{"__TEXT", kApp, 0x5000}};
        orvo::Symbolication::Symbolicator symbolicator;
        symbolicator.images = {app};
        orvo::Symbolication::useFixtureForTesting({{task, symbolicator}});
        stallwatch::CrashReport::setDiagnosticToolsForTesting(
            stallwatch::DiagnosticTools{"/nonexistent/pmap", "pmap", "/nonexistent/heap", "heap"});
        return std::make_unique<stallwatch::CrashReport>(
            task, 11, std::vector<std::int64_t>{static_cast<std::int64_t>(2ull << 61), 0}, 0x1303,
            6, nullptr, 0);
    }();
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stallwatch::CrashReport& crash = report();
    orvo::Microstackshots::useFixtureForTesting(
        std::string(reinterpret_cast<const char*>(data), size));
    (void)crash.microstackshotDescription();
    return 0;
}
