// A transfer journal's task record as the agent reads it back from disk.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/net/TransferJournal.h"

namespace {

// The folder is made on the first call and reused for the rest of the process. The path object is
// never deleted, so no destructor runs for it at exit.
const std::filesystem::path& journalFolder() {
    static const auto* folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvo-fuzz-journal-XXXXXX").string();
        auto* made = new std::filesystem::path(::mkdtemp(pattern.data()));
        // An output stream does not create missing directories, so this folder must exist before
        // the first record is written.
        std::filesystem::create_directories(*made / "tasks");
        return made;
    }();
    return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = journalFolder();
    // The temporary stream closes when this statement ends, so the bytes are on file before the
    // journal loads them.
    std::ofstream(folder / "tasks" / "1.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    orvo::net::detail::TransferJournal journal(folder);
    for (const auto& record : journal.load()) {
        (void)record.toValue();
        (void)record.journalValue();
    }
    return 0;
}
