// The keychain's file: its sealed envelope as stored (first half of the cases) and its contents
// once opened (the input sealed with the keychain's key), read by every search.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/DeviceRoot.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainCipher.h"

namespace {

// The same 32 bytes go into the key file and into seal() below; if the two differed, sealed inputs
// could not be opened and their contents would never be read.
constexpr std::uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// Prepares the folder on the first call and returns the same path afterwards. ORVO_ROOT is set
// before DeviceRoot is asked for the path, and the key file is in place before any search runs.
const std::filesystem::path& keychainFolder() {
    static const auto* folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvo-fuzz-keychain-XXXXXX").string();
        ::setenv("ORVO_ROOT", ::mkdtemp(pattern.data()), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the key stays in its file
        auto* made = new std::filesystem::path(orvo::DeviceRoot::path("/var/Keychains"));
        std::filesystem::create_directories(*made);
        std::filesystem::permissions(*made, std::filesystem::perms::owner_all);
        std::ofstream(*made / "keychain.key", std::ios::binary)
            .write(reinterpret_cast<const char*>(kKey), sizeof kKey);
        std::filesystem::permissions(
            *made / "keychain.key",
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return made;
    }();
    return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = keychainFolder();
    orvo::Data bytes(data, data + size);
    // The low bit of the first byte picks the route: 4 is sealed first, 7 is written as it stands.
    // That byte stays part of the contents either way, and an empty input gives an empty file.
    if (size > 0 && data[0] % 2 == 0) {
        bytes = orvo::KeychainCipher::seal(orvo::Data(kKey, kKey + sizeof kKey), bytes)
                    .value_or(orvo::Data{});
    }
    // Truncation removes the previous input's bytes. The stream is a temporary, so it is flushed
    // and closed at the end of this statement, before the search opens the file.
    std::ofstream(folder / "keychain.db", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    orvo::Value result;
    (void)orvo::Keychain().search(
        orvo::Dictionary{{orvo::kKeychainClass, orvo::kKeychainClassGenericPassword},
                         {orvo::kKeychainReturnAttributes, true},
                         {orvo::kKeychainReturnData, true},
                         {orvo::kKeychainMatchLimit, orvo::kKeychainMatchLimitAll}},
        &result);
    return 0;
}
