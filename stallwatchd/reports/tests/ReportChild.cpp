// A child process for the crash report tests: it keeps, in its own memory, what a crashed
// process leaves for a crash reporter (a note, a notes file's path, binary-image hints, the last
// exception's backtrace and a dynamic linker's error record), prints their addresses on one line
// and waits until it is killed. Its first argument is the notes file's path.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

char note[] = "note kept for the crash reporter";
const char* infoPointer = note;
char notesPath[1024];
const char* filePointer = notesPath;
char hints[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict>"
    "<key>/Apps/Velmar.app/Velmar</key><dict><key>DisplayName</key><string>Velmar Display</string>"
    "</dict><key>/x</key><string>not a hint</string></dict></plist>";
const char* hintsPointer = hints;
char lastException[] = "(0x00001234 junk 0xABC)";
char linkerVersion[] = "vesk-421";
char linkerError[] = "Library not loaded: /usr/lib/libgone.so";
alignas(8) std::uint8_t linkerRecord[112];

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::strncpy(notesPath, argv[1], sizeof notesPath - 1);
    }
    std::uint32_t version = 5;
    std::uint32_t flags = 1;
    auto versionAddress = reinterpret_cast<std::uint64_t>(linkerVersion);
    auto errorAddress = reinterpret_cast<std::uint64_t>(linkerError);
    std::memcpy(linkerRecord, &version, 4);
    std::memcpy(linkerRecord + 48, &versionAddress, 8);
    std::memcpy(linkerRecord + 56, &errorAddress, 8);
    std::memcpy(linkerRecord + 64, &flags, 4);
    std::printf("%p %p %p %p %p\n", static_cast<void*>(&infoPointer),
                static_cast<void*>(&filePointer), static_cast<void*>(&hintsPointer),
                static_cast<void*>(lastException), static_cast<void*>(linkerRecord));
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
