// Ombrel: the browser's diagnostic extension. It answers with a text log of the browser's open
// tabs, written from the browser's saved-state file, followed by the crash logs of the browser's
// web-engine processes.
//
// Ombrel runs in the browser's container: its class initialisation (initialize(), run once
// before the first provider is made) points HOME, the fixed home of the preference functions and
// TMPDIR at the container. The saved state is another app's file and is read as outside input: a
// file over kMaxSavedStateBytes, tabs that are not dictionaries and URLs that are not texts are
// skipped. Times come from orvo::Clock's wall clock.
//
// Threads: the service calls one member at a time (Provider.h); the process-wide paths are
// computed once (BriselPaths.h). Errors: none reported; a tab log that cannot be written is
// logged and left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/diagext/Provider.h"

class Ombrel : public orvo::diagext::Provider {
public:
    static constexpr const char* kCrashLogFolder = "/var/mobile/Library/Logs/Pellowtracker";
    static constexpr const char* kExcludedLogs =
        "(LowMemory|ExcResource|Sandbox|stacks|log-aggregated).*";
    static constexpr std::size_t kMaxSavedStateBytes = 16 * 1024 * 1024;

    static void initialize();
    Ombrel();

    bool isLoggingEnabled() const override { return true; }
    std::vector<orvo::diagext::AttachmentItem> attachments(const orvo::Dictionary& params) override;

    std::optional<orvo::diagext::AttachmentItem> _tabsListAttachment();
    // The crash logs of the user crash-log folder whose names hold the display-name pattern (when
    // given) and then the host name and ".ips", less the excluded kinds.
    std::vector<orvo::diagext::AttachmentItem> _getAttachmentsWithDisplayName(
        const std::optional<std::string>& displayName);
    static std::optional<std::string> _temporaryDirectory();

    // The web engine's name in its processes' crash-log names; a setting of the build.
    static std::string webEngineName();
    // `text` as a pattern that matches it literally (the host name goes into one so).
    static std::string escapedForPattern(const std::string& text);
};
