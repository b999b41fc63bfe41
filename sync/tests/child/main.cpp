// velmar_sync_child: the app's process in the end-to-end tests of the submission road. The tests
// start it, it kills itself with SIGKILL as soon as the given submission stage has been recorded,
// and the tests then start the app again to see what the next process makes of what was left.
//
//   velmar_sync_child submit <form response id> <stage>
//       a launch into the foreground: the interactive start-up (the automatic login with the
//       stored device token), then the stored response's diagnostics gathered through the fixture
//       extension and the response submitted with them;
//   velmar_sync_child wake <stage>
//       a launch into the background for the upload session's events: the data manager (whose
//       background session receives what an earlier process missed) and the background start-up.
//
// The device root, the network settings and the extensions folder come from the environment
// (ORVO_ROOT, ORVO_NET_HOST_MAP, ORVO_NET_EXTRA_CA, ORVO_DIAGNOSTIC_EXTENSIONS). Each recorded
// stage is printed as "stage <n> of <id>". Exit status, when it does not kill itself: 1 usage,
// 2 no login, 3 no such response or no gathered file, 4 the stage was not reached in time.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/dispatch/RunLoop.h"
#include "sync/QVKData.h"
#include "sync/QVKLoginManager.h"
#include "sync/tests/RoadSteps.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: velmar_sync_child submit <form response id> <stage>\n"
                 "       velmar_sync_child wake <stage>\n");
    return 1;
}

int submit(QVKData& data, std::int64_t formResponseID) {
    const auto manager = data.loginManager();
    manager->interactiveStartupWithCompletion(nullptr);
    if (!orvo::runMainUntil([&] { return manager->loginState() == QVKLoginState::loggedIn; },
                            roadsteps::kLimit)) {
        return 2;
    }
    const auto formResponse = std::dynamic_pointer_cast<QVKFormResponse>(
        data.fetchEntity("FormResponse", formResponseID));
    const auto collector =
        formResponse ? roadsteps::gatherDiagnostics(data, formResponse) : nullptr;
    if (!collector) {
        return 3;
    }
    data.beginSubmissionForFormResponse(formResponse, collector, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "submit" && argc == 4) || (mode == "wake" && argc == 3))) {
        return usage();
    }
    const auto fatalStage = std::strtoull(argv[argc - 1], nullptr, 10);
    orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
    QVKSharedConstants::initialize();
    const auto data = QVKData::sharedInstance();
    roadsteps::StageLog stages(data, [fatalStage](std::int64_t id, std::uint64_t stage) {
        std::printf("stage %llu of %lld\n", static_cast<unsigned long long>(stage),
                    static_cast<long long>(id));
        std::fflush(stdout);
        if (stage == fatalStage) {
            ::kill(::getpid(), SIGKILL);
        }
    });
    if (mode == "submit") {
        if (const int failed = submit(*data, std::strtoll(argv[2], nullptr, 10))) {
            return failed;
        }
    } else {
        data->loginManager()->backgroundStartupWithCompletion(nullptr);
    }
    orvo::runMainUntil([] { return false; }, roadsteps::kLimit);
    return 4;
}
