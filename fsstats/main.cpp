// plaxen: the file-system statistics task. Registers its background activity with check-in and
// then waits in its run loop; the scheduler runs the measurement when the activity is due.
#include <getopt.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fsstats/PlaxenActivity.h"
#include "platform/activity/ActivityScheduler.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/syslog/SystemLog.h"

namespace {

constexpr const char* kUsage =
    "Usage: plaxen [--launch-description PATH]\n"
    "Measures the data volume's file-system statistics while the device is locked, whenever\n"
    "its background activity is due.\n"
    "  --launch-description PATH  the activity's schedule (default: "
    "<prefix>/share/orvo/LaunchDaemons/com.tolvane.Plaxen.plist)\n"
    "  --help, --version\n";

std::string defaultLaunchDescription() {
    char executable[PATH_MAX] = {};
    const auto length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    const std::filesystem::path self(length > 0 ? std::string(executable, length) : "plaxen");
    return (self.parent_path().parent_path() / "share/orvo/LaunchDaemons/com.tolvane.Plaxen.plist")
        .string();
}

}  // namespace

int main(int argc, char** argv) {
    const option options[] = {{"launch-description", required_argument, nullptr, 'l'},
                              {"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'v'},
                              {nullptr, 0, nullptr, 0}};
    std::string description = defaultLaunchDescription();
    int option = 0;
    while ((option = getopt_long(argc, argv, "", options, nullptr)) != -1) {
        switch (option) {
            case 'l':
                description = optarg;
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case 'v':
                std::puts("plaxen 1.0");
                return 0;
            default:
                std::fputs(kUsage, stderr);
                return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "plaxen: unexpected argument %s\n", argv[optind]);
        return 2;
    }
    const orvo::SystemLog log("Plaxen");
    log.send(5, "Started");
    if (auto loaded = orvo::ActivityScheduler::loadLaunchDescription(description); !loaded) {
        std::fprintf(stderr, "plaxen: %s\n", loaded.error().description().c_str());
        return 1;
    }
    if (auto registered =
            orvo::ActivityScheduler::registerWithCheckIn(kPlaxenActivityName, &activityHandler);
        !registered) {
        std::fprintf(stderr, "plaxen: %s\n", registered.error().description().c_str());
        return 1;
    }
    orvo::RunLoop::main().run();
    return 0;
}
