// The conversion of a raw hang capture (".arhang") into its numbered reports: the input is the
// capture file's bytes, converted in a private temporary folder; the reports are removed again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/kernel/MemoryStatus.h"
#include "platform/kernel/ProcessNames.h"
#include "stallwatchd/ReportConversion.h"
#include "stallwatchd/StackshotRenderer.h"
#include "stallwatchd/StallWatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = [] {
        std::string pattern = "/tmp/orvo-fuzz-capture-XXXXXX";
        std::string made = ::mkdtemp(pattern.data());
        ::setenv("ORVO_ROOT", made.c_str(), 1);
        stallwatch::StallWatch::shared().msPerTick = 125 * 0.000001 / 3;
        stallwatch::setPageSizeForTesting(4096);
        orvo::MemoryStatus::useFixtureForTesting({}, 42);
        orvo::ProcessNames::setNameForTesting(5, "app");
        return made;
    }();
    const std::string stem = folder + "/capture";
    {
        std::ofstream file(stem + ".arhang", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)stallwatch::emitStackshot(stem + ".arhang");
    for (std::size_t k = 0; k < stallwatch::MAX_STACKSHOTS_IN_SEQUENCE; ++k) {
        ::unlink((stem + "-" + std::to_string(k) + ".ips").c_str());
    }
    return 0;
}
