// QVKAttachment: one row of a submission's attachment list: the file requirement it satisfies
// (none for screenshots, videos, plain files and the add row), the gathered file or folder inside
// the submission folder (none until gathered), the row's text, its kind and its gather state.
//
// A plain object with five read-write properties and no side effects. Rows are shared between
// the collector and the screens by std::shared_ptr and are read and changed on the main queue
// only; the collector's background work never touches them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "model/entities/QVKFileRequirement.h"
#include "platform/core/Url.h"

class QVKAttachment {
public:
    enum AttachmentType : std::int64_t {
        kPlainFile = 0,             // copied in by addFiles()
        kExtensionRequirement = 1,  // gathered on the device through a diagnostic extension
        kDesktopRequirement = 2,    // only a desktop operation: cannot be gathered here
        kScreenshot = 3,
        kVideo = 4,
        kAddRow = 5,  // "Add image or video"
    };

    enum GatherState : std::int64_t {
        kNotGathered = 0,
        kGathering = 1,
        kGathered = 2,
        kFailed = 3,
        kAddRowState = 4,  // a button, never gathered
    };

    const std::shared_ptr<QVKFileRequirement>& requirement() const { return requirement_; }
    void setRequirement(std::shared_ptr<QVKFileRequirement> requirement) {
        requirement_ = std::move(requirement);
    }
    const std::optional<orvo::Url>& fileURL() const { return fileURL_; }
    void setFileURL(std::optional<orvo::Url> fileURL) { fileURL_ = std::move(fileURL); }
    const std::optional<std::string>& displayName() const { return displayName_; }
    void setDisplayName(std::optional<std::string> displayName) {
        displayName_ = std::move(displayName);
    }
    std::int64_t attachmentType() const { return attachmentType_; }
    void setAttachmentType(std::int64_t attachmentType) { attachmentType_ = attachmentType; }
    std::int64_t gatherState() const { return gatherState_; }
    void setGatherState(std::int64_t gatherState) { gatherState_ = gatherState; }

private:
    std::shared_ptr<QVKFileRequirement> requirement_;
    std::optional<orvo::Url> fileURL_;
    std::optional<std::string> displayName_;
    std::int64_t attachmentType_ = kPlainFile;
    std::int64_t gatherState_ = kNotGathered;
};
