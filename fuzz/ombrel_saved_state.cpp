// The browser's saved-state file as Ombrel reads it (a property list of another app's) and the
// tab lists it writes from it, both when browsing privately and not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "extensions/ombrel/SavedState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        // In memory where there is such a folder: the file is written for every input.
        std::string pattern = "/dev/shm/orvo-fuzz-ombrel-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            pattern = "/tmp/orvo-fuzz-ombrel-XXXXXX";
            if (!::mkdtemp(pattern.data())) {
                std::abort();
            }
        }
        return pattern + "/SuspendState.plist";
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
