// A child process for the report tests: it keeps a known text in its memory, prints the text's
// address on standard output and waits until it is killed.
#include <unistd.h>

#include <cstdio>

namespace {

// Read by the tests through the child's memory.
char note[] = "note kept for the crash reporter";

}  // namespace

int main() {
    std::printf("%p %zu\n", static_cast<void*>(note), sizeof note);
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
