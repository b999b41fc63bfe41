// orvo::diagext::Sandbox: the sandbox containers of extensions and apps, simulated under the
// device root, and the application registry's data containers.
//
// An extension runs in a container: its own "/var/mobile/Containers/Data/PluginKitPlugin/<id>",
// or, when its information file names an app ("container"), that app's data container
// "/var/mobile/Containers/Data/Application/<app id>". The service makes the container (0700,
// with "Library" and "tmp" inside) and starts the runner with kContainerVariable naming it; in the
// runner, containerPath() of the own process answers it. An identifier that is not one plain path
// component has its slashes and a leading dot replaced by "_".
//
// Pure lookups, thread-safe. Errors: containerPath() is none for another process or outside a
// container; prepareContainer() returns the folder's error.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace orvo::diagext {

class Sandbox {
public:
    static constexpr const char* kContainerVariable = "ORVO_SANDBOX_CONTAINER";

    // The container of process `pid`; known only for the calling process.
    static std::optional<std::string> containerPath(pid_t pid);
    // The registry's data container of an installed app (its folder exists), else none.
    static std::optional<std::string> applicationDataContainer(std::string_view applicationId);
    // The folder of resources that every process shares: the device's "/var/mobile".
    static std::string sharedResourcesDirectory();

    // The container path for an extension (see above), not yet made.
    static std::string containerFor(std::string_view extensionId,
                                    std::string_view applicationId = {});
    static Status prepareContainer(const std::string& path);
};

}  // namespace orvo::diagext
