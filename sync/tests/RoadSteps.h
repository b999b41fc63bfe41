// Steps of the submission road shared by the sync suites and their child process (the app's
// process that the end-to-end tests kill and start again): the stages a data manager records, as
// they happen, and the gathering of a response's diagnostics through the fixture extension
// "orvo.fixture.one_file". Free of GoogleTest, so that the child links without it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "sync/QVKAttachmentCollector.h"
#include "sync/QVKData.h"

namespace roadsteps {

inline constexpr const char* kDiagnosticsExtension = "orvo.fixture.one_file";
inline constexpr auto kLimit = std::chrono::seconds(60);

// Every stage the data manager records, with the response's portal identifier, read back on the
// main queue as soon as the stage was saved. `onStage` (may be empty) runs on the recording
// thread for each, before the log has it.
class StageLog {
public:
    using Handler = std::function<void(std::int64_t formResponseID, std::uint64_t stage)>;

    explicit StageLog(const std::shared_ptr<QVKData>& data, Handler onStage = {})
        : onStage_(std::move(onStage)) {
        std::weak_ptr<QVKData> weakData = data;
        token_ = data->notificationCenter()->addObserver(
            QVKFormResponseUploadStatusChangeNotification, data, nullptr,
            [this, weakData](const orvo::Notification& notification) {
                if (const auto data = weakData.lock()) {
                    record(*data, notification);
                }
            });
    }
    StageLog(const StageLog&) = delete;
    StageLog& operator=(const StageLog&) = delete;

    std::vector<std::uint64_t> stagesOf(std::int64_t formResponseID) const {
        orvo::MutexLock lock(mutex_);
        std::vector<std::uint64_t> stages;
        for (const auto& [id, stage] : entries_) {
            if (id == formResponseID) {
                stages.push_back(stage);
            }
        }
        return stages;
    }
    // Runs the main loop until the response has reached the stage (false after the limit).
    bool awaitStage(std::int64_t formResponseID, std::uint64_t stage) const {
        return orvo::runMainUntil(
            [&] {
                const auto stages = stagesOf(formResponseID);
                return std::find(stages.begin(), stages.end(), stage) != stages.end();
            },
            kLimit);
    }

private:
    void record(QVKData& data, const orvo::Notification& notification) {
        const auto uri = notification.userInfo.find(QVKFormResponseKey);
        const auto id =
            uri == notification.userInfo.end() || !uri->second.text()
                ? std::nullopt
                : data.persistentStoreCoordinator()->objectIDForURI(*uri->second.text());
        if (!id) {
            return;
        }
        std::int64_t formResponseID = 0;
        std::uint64_t stage = 0;
        const auto& context = data.mainQueueContext();
        context->performAndWait([&] {
            auto response = std::dynamic_pointer_cast<QVKFormResponse>(
                context->existingObject(*id).valueOr(nullptr));
            if (response) {
                formResponseID = response->ID();
                stage = response->localSubmissionStage();
            }
        });
        if (onStage_) {
            onStage_(formResponseID, stage);
        }
        orvo::MutexLock lock(mutex_);
        entries_.emplace_back(formResponseID, stage);
    }

    const Handler onStage_;
    mutable orvo::Mutex mutex_;
    std::vector<std::pair<std::int64_t, std::uint64_t>> entries_ ORVO_GUARDED_BY(mutex_);
    orvo::ObserverToken token_;
};

// A collector for one required file that the fixture extension answers, with that file gathered
// for the response (its ":area" answers as the parameters); null when the gather failed or did not
// end in time. On the main queue: runs the main loop until the gather has ended.
inline std::shared_ptr<QVKAttachmentCollector> gatherDiagnostics(
    QVKData& data, const std::shared_ptr<QVKFormResponse>& formResponse) {
    auto requirement = std::dynamic_pointer_cast<QVKFileRequirement>(
        data.mainQueueContext()->insertObject("FileRequirement"));
    requirement->setName("Diagnostics");
    requirement->setOrvoOperationName(std::string(kDiagnosticsExtension));
    auto collector = QVKAttachmentCollector::initWithRequirements({requirement});
    const auto row = collector->attachments().front();
    bool ended = false;
    collector->gatherFilesForAttachment(row, formResponse->answersDictionary(),
                                        [&ended] { ended = true; });
    if (!orvo::runMainUntil([&ended] { return ended; }, kLimit) ||
        row->gatherState() != QVKAttachment::kGathered) {
        return nullptr;
    }
    return collector;
}

}  // namespace roadsteps
