// The browser's saved-state file as Ombrel reads it (a property list of another app's) and the
// tab lists it writes from it, both when browsing privately and not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "extensions/ombrel/SavedState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        std::string pattern = "/tmp/orvo-fuzz-ombrel-XXXXXX";
        return std::string(::mkdtemp(pattern.data())) + "/SuspendState.plist";
    }();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (auto state = ombrel::SavedState::read(path, 1024 * 1024)) {
        (void)state->tabList(false);
        (void)state->tabList(true);
    }
    return 0;
}
