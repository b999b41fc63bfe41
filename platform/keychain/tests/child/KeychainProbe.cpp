// orvo-keychain-probe write FOLDER TEXT | read FOLDER: writes TEXT as the contents of the keychain
// in FOLDER, or prints its contents; exit status 1 when the keychain cannot be opened or read.
#include <cstdio>
#include <string>

#include "platform/keychain/detail/KeychainFile.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (!((mode == "write" && argc == 4) || (mode == "read" && argc == 3))) {
        std::fprintf(stderr, "usage: orvo-keychain-probe write FOLDER TEXT | read FOLDER\n");
        return 2;
    }
    orvo::KeychainFile file(argv[2]);
    if (!file.open()) {
        return 1;
    }
    if (mode == "write") {
        const std::string text = argv[3];
        return file.writeContents(orvo::Data(text.begin(), text.end())) ? 0 : 1;
    }
    const auto contents = file.readContents();
    if (!contents) {
        return 1;
    }
    std::fwrite(contents->data(), 1, contents->size(), stdout);
    return 0;
}
