// orvo::DeviceRoot: the folder that stands for the device's file system.
//
// Every absolute device path ("/var/mobile/Library/...") lives under one root folder: the
// environment variable ORVO_ROOT, else "$XDG_DATA_HOME/orvo", else "~/.local/share/orvo" (home
// from HOME, else the password database). A test points the process at a fresh folder with
// setForTesting(); an empty path returns to the environment. The root is read on every call, so
// changes to the environment are seen at once. Nothing here creates folders.
//
// All members are thread-safe and never fail.
#pragma once

#include <string>
#include <string_view>

namespace orvo {

class DeviceRoot {
public:
    static std::string root();
    // The device path under the root: path("/var/tmp/x") is "<root>/var/tmp/x".
    static std::string path(std::string_view devicePath);

    static std::string homePath();                // "<root>/var/mobile"
    static std::string libraryPath();             // home + "/Library"
    static std::string applicationSupportPath();  // library + "/Application Support"

    static void setForTesting(std::string root);
};

}  // namespace orvo
