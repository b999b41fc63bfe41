/*
 * Keeps an outbox row in step with its response through two levels of observers.
 * setObservedResponse() is the entry: it moves the observers on the response, and
 * observeUploadTask() moves the one on that response's current task. Their callbacks end in
 * updateUploadStage() for text, colour and pie visibility, or in updateProgressWithFormResponse()
 * for the pie's fill. Each token is valid only for the object it came from, so the old object is
 * released before a token is overwritten.
 */
#include "app/QVKOutboxItemCell.h"

#include "app/QVKTexts.h"
#include "platform/ui/Utf16.h"

namespace {

constexpr orvo::Color kDarkText{0, 0, 0, 1};
constexpr orvo::Color kRed{1, 0, 0, 1};

struct StageLook {
    const char* key;
    bool failed;
    bool showsProgress;
};

// Stage 3 is the one stage that is both red and shows the pie; a number not listed reads as ready
// to upload.
StageLook lookOf(std::uint64_t stage) {
    switch (stage) {
        case 2:
            return {"OUTBOX_UPLOADING", false, true};
        case 3:
            return {"OUTBOX_FAILED", true, true};
        case 4:
            return {"OUTBOX_READY_FOR_COMPLETE", false, false};
        case 5:
            return {"OUTBOX_SUBMISSION_FAILED", true, false};
        default:  // 0 and 1
            return {"OUTBOX_READY_TO_UPLOAD", false, false};
    }
}

}  // namespace

QVKOutboxItemCell::~QVKOutboxItemCell() {
    // This path must not reach weakSelf(), since shared_from_this() throws during destruction;
    // stopping passes a null task, which avoids it.
    if (observedResponse_) {
        stopObservingResponse(observedResponse_);
    }
}

std::weak_ptr<QVKOutboxItemCell> QVKOutboxItemCell::weakSelf() {
    return std::static_pointer_cast<QVKOutboxItemCell>(shared_from_this());
}

void QVKOutboxItemCell::buildViews() {
    QVKInboxItemCell::buildViews();
    const double width = contentView()->bounds().size.width;
    auto pie = std::make_shared<QVKRadialProgressView>(orvo::Rect::make(width - 52, 30, 22, 22));
    pie->setHidden(true);
    contentView()->addSubview(pie);
    progressView_ = pie;
}

void QVKOutboxItemCell::awakeFromLayout() {
    QVKInboxItemCell::awakeFromLayout();
    titleLabel()->setTranslatesAutoresizingMaskIntoConstraints(false);
    areaLabel()->setTranslatesAutoresizingMaskIntoConstraints(false);
}

void QVKOutboxItemCell::setObservedResponse(const std::shared_ptr<QVKFormResponse>& response) {
    // Compared by identifier, so setting the same response again keeps its observers; the refresh
    // at the end runs either way.
    const bool same = observedResponse_ && response && observedResponse_->ID() == response->ID();
    if (!same) {
        if (observedResponse_) {
            stopObservingResponse(observedResponse_);
        }
        observedResponse_ = response;
        if (response) {
            beginObservingResponse(response);
        }
    }
    // A null response shows the look of stage 0 and an empty pie.
    updateUploadStage(response ? response->localSubmissionStage() : 0);
    updateProgressWithFormResponse(response);
}

void QVKOutboxItemCell::beginObservingResponse(const std::shared_ptr<QVKFormResponse>& response) {
    auto weak = weakSelf();
    // The callbacks hold the cell weakly, so the response doesn't keep it alive, and read
    // observedResponse_ when they fire.
    stageToken_ = response->addObserver("localSubmissionStage", [weak](auto&, const auto&) {
        if (auto cell = weak.lock(); cell && cell->observedResponse_) {
            cell->updateUploadStage(cell->observedResponse_->localSubmissionStage());
        }
    });
    uploadTaskToken_ = response->addObserver("uploadTask", [weak](auto&, const auto&) {
        if (auto cell = weak.lock(); cell && cell->observedResponse_) {
            cell->observeUploadTask(cell->observedResponse_->uploadTask());
            cell->updateProgressWithFormResponse(cell->observedResponse_);
        }
    });
    // A task already set sends no change notice, so it is picked up here.
    observeUploadTask(response->uploadTask());
}

void QVKOutboxItemCell::observeUploadTask(const std::shared_ptr<QVKUploadTask>& task) {
    // Also covers null after null, and prevents a second observer on the same task.
    if (observedTask_ == task) {
        return;
    }
    if (observedTask_) {
        observedTask_->removeObserver(bytesToken_);
    }
    observedTask_ = task;
    bytesToken_ = 0;
    if (task) {
        auto weak = weakSelf();
        bytesToken_ = task->addObserver("bytesToUpload", [weak](auto&, const auto&) {
            if (auto cell = weak.lock()) {
                cell->updateProgressWithFormResponse(cell->observedResponse_);
            }
        });
    }
}

void QVKOutboxItemCell::stopObservingResponse(const std::shared_ptr<QVKFormResponse>& response) {
    response->removeObserver(stageToken_);
    response->removeObserver(uploadTaskToken_);
    observeUploadTask(nullptr);
}

void QVKOutboxItemCell::updateProgressWithFormResponse(
    const std::shared_ptr<QVKFormResponse>& response) {
    // Stays 0 without a task or with a total of 0, which avoids dividing by zero; 250 of 1000
    // bytes gives 0.25.
    float progress = 0;
    const auto task = response ? response->uploadTask() : nullptr;
    if (task) {
        const float total = static_cast<float>(task->bytesToUpload().value_or(0));
        if (total != 0) {
            progress = static_cast<float>(task->bytesUploaded().value_or(0)) / total;
        }
    }
    if (auto pie = progressView()) {
        pie->setProgress(progress);
    }
}

void QVKOutboxItemCell::updateUploadStage(std::uint64_t stage) {
    const StageLook look = lookOf(stage);
    if (auto area = areaLabel()) {
        area->setText(orvo::toUtf16(QVKTexts::localized(look.key)));
        area->setTextColor(look.failed ? kRed : kDarkText);
    }
    if (auto pie = progressView()) {
        pie->setHidden(!look.showsProgress);
    }
}
