// QVKOutboxItemCell: an outbox row: the response's title, its upload stage as text (red for a
// failed stage) and, while it uploads or after its upload failed, the progress pie.
//
// The cell follows one response at a time: from setObservedResponse() until it is given a
// response with another identifier or goes away, it observes the response's submission stage
// and its upload task's bytes to upload (also when the response gets another upload task), and
// updates its stage text and pie on every change.
//
// Threads: main queue only, like the main-queue context's responses it observes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/QVKInboxItemCell.h"
#include "app/QVKRadialProgressView.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKUploadTask.h"

class QVKOutboxItemCell : public QVKInboxItemCell {
public:
    using QVKInboxItemCell::QVKInboxItemCell;
    ~QVKOutboxItemCell() override;

    std::shared_ptr<QVKRadialProgressView> progressView() const { return progressView_.lock(); }
    const std::shared_ptr<QVKFormResponse>& observedResponse() const { return observedResponse_; }

    void setObservedResponse(const std::shared_ptr<QVKFormResponse>& response);
    void updateProgressWithFormResponse(const std::shared_ptr<QVKFormResponse>& response);
    void updateUploadStage(std::uint64_t stage);

    std::string className() const override { return "QVKOutboxItemCell"; }

protected:
    void buildViews() override;
    void awakeFromLayout() override;

private:
    void beginObservingResponse(const std::shared_ptr<QVKFormResponse>& response);
    void stopObservingResponse(const std::shared_ptr<QVKFormResponse>& response);
    void observeUploadTask(const std::shared_ptr<QVKUploadTask>& task);
    std::weak_ptr<QVKOutboxItemCell> weakSelf();

    std::weak_ptr<QVKRadialProgressView> progressView_;
    std::shared_ptr<QVKFormResponse> observedResponse_;
    std::uint64_t stageToken_ = 0;
    std::uint64_t uploadTaskToken_ = 0;
    std::shared_ptr<QVKUploadTask> observedTask_;
    std::uint64_t bytesToken_ = 0;
};
