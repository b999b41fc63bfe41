/*
 * Answers a request with recent stackshot reports, or has new ones written when there are none.
 * attachments() takes the matching files from attachmentList(), drops those older than the cutoff,
 * and falls back to takeStackshot() only if nothing is left. That method gets the writer from
 * StackshotWriterLibrary, runs it and lists the folder again to find the result. System logs are
 * moved before the folder is listed, because what has not moved is not found.
 */
#include "extensions/dunmere/GXAStackShotExtension.h"

#include <algorithm>

#include "extensions/dunmere/StackshotWriterLibrary.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/RegularExpression.h"
#include "platform/core/StringFormat.h"
#include "platform/diagext/ExtensionLog.h"
#include "platform/diagext/LogMover.h"

namespace dunmere {

extern "C" const std::int64_t GXANumberOfStackshotsToTake = 2;
extern "C" const std::int64_t GXAStackshotMinutesBack = -1800;

namespace {

using orvo::diagext::AttachmentItem;
using orvo::diagext::ExtensionLog;
using orvo::diagext::LogMover;

constexpr int kLogLevel = 6;

// An item without a modification date never counts as before the cutoff, so attachments() keeps
// it. The comparison is strict: a report dated exactly at the cutoff stays too.
bool isBefore(const AttachmentItem& item, orvo::Date cutoff) {
    return item.modificationDate() &&
           item.modificationDate()->secondsSince1970() < cutoff.secondsSince1970();
}

// False for equal dates, so of two reports with the same time takeStackshot() keeps the one listed
// first.
bool isLater(const AttachmentItem& item, const AttachmentItem& than) {
    return item.modificationDate() && than.modificationDate() &&
           item.modificationDate()->secondsSince1970() >
               than.modificationDate()->secondsSince1970();
}

}  // namespace

GXAStackShotExtension::GXAStackShotExtension() {
    setLoggingConsent(false);
    setAllowUserAttachmentSelection(true);
    setCanGenerateNewAttachment(true);
}

std::vector<AttachmentItem> GXAStackShotExtension::attachments(const orvo::Dictionary&) {
    ExtensionLog::plain("TAKING THE STACKSHOTS");
    (void)LogMover::moveSystemLogs();  // what could not move is simply not listed
    std::vector<AttachmentItem> recent = attachmentList();
    // The offset is negative, so adding it goes back: at 10:00:00, adding -1800 seconds gives a
    // cutoff of 09:30:00.
    const orvo::Date cutoff =
        orvo::Clock::wall().addingSeconds(static_cast<double>(GXAStackshotMinutesBack));
    std::erase_if(recent, [&](const AttachmentItem& item) { return isBefore(item, cutoff); });
    if (recent.empty()) {
        for (std::int64_t i = 0; i < GXANumberOfStackshotsToTake; ++i) {
            if (std::optional<AttachmentItem> taken = takeStackshot()) {
                recent.push_back(std::move(*taken));
            }
        }
    }
    return recent;
}

std::vector<AttachmentItem> GXAStackShotExtension::attachmentList() {
    (void)LogMover::moveSystemLogs();
    orvo::Result<orvo::RegularExpression> pattern = orvo::RegularExpression::make(
        kReportPattern, orvo::RegularExpression::Options::CaseInsensitive);
    if (!pattern) {
        return {};
    }
    return filesInDirectory(orvo::DeviceRoot::path(kReportFolder), *pattern, nullptr);
}

std::optional<AttachmentItem> GXAStackShotExtension::takeStackshot() {
    StackshotWriterLibrary::Writer writer = StackshotWriterLibrary::writer();
    if (!writer) {
        ExtensionLog::levelled(kLogLevel, "No stackshot-report writer: no stackshot taken");
        return std::nullopt;
    }
    // The writer returns nothing, so its report has to be looked up in a new listing.
    writer(kStackshotReason, kStackshotCode);
    (void)LogMover::moveSystemLogs();
    std::vector<AttachmentItem> listed = attachmentList();
    std::optional<AttachmentItem> newest;
    for (const AttachmentItem& item : listed) {
        if (!newest || isLater(item, *newest)) {
            newest = item;
        }
    }
    ExtensionLog::levelled(
        kLogLevel,
        orvo::formatString("stackshot to return: %@", newest ? newest->path().string() : "(null)"));
    return newest;
}

}  // namespace dunmere
