// GXAStackShotExtension: Dunmere's provider. It answers with the stackshot reports of the user
// crash-log folder modified in the last 30 minutes, and when there is none has two fresh
// stackshot reports written (StackshotWriterLibrary) and answers with the newest report after
// each.
//
// The request's parameters are never read; reports are never changed or deleted. Times come from
// orvo::Clock's wall clock. Threads: the service calls one member at a time (Provider.h); the
// writer's state is guarded by its own lock. Errors: none reported; what cannot be found is left
// out (see takeStackshot()).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/diagext/Provider.h"

namespace dunmere {

// Fresh stackshots taken when no recent report is found.
extern "C" const std::int64_t GXANumberOfStackshotsToTake;
// The look-back window, in seconds (negative: back from now).
extern "C" const std::int64_t GXAStackshotMinutesBack;

class GXAStackShotExtension : public orvo::diagext::Provider {
public:
    static constexpr const char* kReportFolder = "/var/mobile/Library/Logs/Pellowtracker";
    static constexpr const char* kReportPattern = "stacks.*\\.(plist|log|ips).*";
    static constexpr const char* kStackshotReason = "Vantry Compose taking stackshot";
    static constexpr std::uint32_t kStackshotCode = 0xfeed3333;

    GXAStackShotExtension();

    bool isLoggingEnabled() const override { return true; }
    std::vector<orvo::diagext::AttachmentItem> attachments(const orvo::Dictionary& params) override;
    std::vector<orvo::diagext::AttachmentItem> attachmentList() override;
    // Has one report written and returns the newest listed one, whatever its age; none when the
    // writer is missing or nothing is listed.
    std::optional<orvo::diagext::AttachmentItem> takeStackshot();
};

}  // namespace dunmere
