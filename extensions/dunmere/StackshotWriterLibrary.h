// StackshotWriterLibrary: the crash-reporting support library that writes stackshot reports,
// opened at run time, and its writer function.
//
// The library is opened by one fixed absolute path, a setting of the build (never read from the
// environment), with lazy binding and RTLD_LOCAL; the writer is looked up by kWriterSymbol right
// after a successful open. While no handle is held every call of writer() tries the open again;
// once a handle is held the writer found then (or its absence) stays for the life of the process.
// Each outcome is logged to the levelled log (category "Gixa", level 6).
//
// Threads: writer() may be called from several threads at once; one mutex guards the handle and
// the writer, so a library is opened once. useLibraryForTesting() points the process at another
// library and forgets what was held (the old handle stays open).
#pragma once

#include <cstdint>
#include <string>

namespace dunmere {

class StackshotWriterLibrary {
public:
    using Writer = void (*)(const char* reason, std::uint32_t code);

    static constexpr const char* kWriterSymbol = "orvo_write_stackshot_report";

    // Null when the library cannot be opened or has no writer.
    static Writer writer();
    static std::string libraryPath();

    static void useLibraryForTesting(std::string path);
};

}  // namespace dunmere
