/*
 * Passes each property through to the base class's keyed values under a fixed name, so the class
 * has no fields of its own and a getter and its setter must use the same key string.
 */
#include "model/entities/QVKUploadTask.h"

#include "model/entities/QVKFormResponse.h"

std::optional<std::int64_t> QVKUploadTask::taskIdentifier() {
    return integerValue("taskIdentifier");
}

void QVKUploadTask::setTaskIdentifier(std::optional<std::int64_t> taskIdentifier) {
    setIntegerValue("taskIdentifier", taskIdentifier);
}

std::optional<orvo::Url> QVKUploadTask::fileURL() {
    return urlValue("fileURL");
}

void QVKUploadTask::setFileURL(const std::optional<orvo::Url>& fileURL) {
    setUrlValue("fileURL", fileURL);
}

// Nothing means that no size has been stored, which a caller can tell from a stored 0.
std::optional<std::int64_t> QVKUploadTask::bytesToUpload() {
    return integerValue("bytesToUpload");
}

void QVKUploadTask::setBytesToUpload(std::optional<std::int64_t> bytesToUpload) {
    setIntegerValue("bytesToUpload", bytesToUpload);
}

std::optional<std::int64_t> QVKUploadTask::bytesUploaded() {
    return integerValue("bytesUploaded");
}

void QVKUploadTask::setBytesUploaded(std::optional<std::int64_t> bytesUploaded) {
    setIntegerValue("bytesUploaded", bytesUploaded);
}

// Unlike the identifier and the byte counts, a state that was not stored reads as 0, so callers
// cannot tell it from a stored 0.
std::int64_t QVKUploadTask::taskState() {
    return integerValue("taskState").value_or(0);
}

void QVKUploadTask::setTaskState(std::int64_t taskState) {
    setIntegerValue("taskState", taskState);
}

std::shared_ptr<QVKFormResponse> QVKUploadTask::formResponse() {
    return typedObject<QVKFormResponse>("formResponse");
}

void QVKUploadTask::setFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse) {
    setObject("formResponse", formResponse);
}
