// The kernel trace utility's reading of a trace image kept as base64 text: decoding, the header's
// thread-map count and the listing of its events. The first byte chooses: bit 0 a verbose
// listing, bit 1 the rest is a raw image (encoded here first, to reach the listing), else the rest
// is the base64 text as a report carries it. Raw images must come back whole from their text.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "stallwatchd/reports/KTraceBase64.h"
#include "stallwatchd/reports/KTraceUtil.h"

namespace {

const std::string& codesFile() {
    static const std::string path = [] {
        std::string pattern = "/tmp/orvo-fuzz-ktrace-XXXXXX";
        std::string folder = ::mkdtemp(pattern.data());
        ::setenv("ORVO_ROOT", folder.c_str(), 1);
        std::ofstream(folder + "/codes") << "0x1400008\tMACH_SCHED\n0x3010090\tTRACE_STRING\n"
                                         << "0x7000004\tTRACE_NEWTHREAD\n0x40c0004\tBSC_exit\n";
        return folder + "/codes";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& codes = codesFile();
    if (size == 0) {
        return 0;
    }
    stallwatch::KTraceUtil util(24'000'000);
    util.setVerbose((data[0] & 1) != 0);
    if (data[0] & 2) {
        std::string text = stallwatch::ktraceBase64Encode(data + 1, size - 1);
        std::vector<std::uint8_t> back(size);
        std::size_t room = back.size();
        if (stallwatch::ktraceBase64Decode(text.data(), text.size(), back.data(), &room) != 0 ||
            room != size - 1 || !std::equal(back.begin(), back.begin() + room, data + 1)) {
            std::abort();
        }
        util.setBase64String(std::move(text));
    } else {
        util.setBase64String(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    (void)util.symbolicatedStringFromCodesFile(codes);
    return 0;
}
