// QVKUploadTask: the running background upload of a response's archive (entity "UploadTask"),
// with no portal identifier: the URL-session task identifier and state, the archive's location
// and the bytes expected and sent. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "model/entities/QVKStoredObject.h"
#include "platform/core/Url.h"

class QVKFormResponse;

class QVKUploadTask : public QVKStoredObject {
public:
    std::optional<std::int64_t> taskIdentifier();
    void setTaskIdentifier(std::optional<std::int64_t> taskIdentifier);
    std::optional<orvo::Url> fileURL();
    void setFileURL(const std::optional<orvo::Url>& fileURL);
    std::optional<std::int64_t> bytesToUpload();
    void setBytesToUpload(std::optional<std::int64_t> bytesToUpload);
    std::optional<std::int64_t> bytesUploaded();
    void setBytesUploaded(std::optional<std::int64_t> bytesUploaded);
    std::int64_t taskState();
    void setTaskState(std::int64_t taskState);
    std::shared_ptr<QVKFormResponse> formResponse();
    void setFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse);
};
