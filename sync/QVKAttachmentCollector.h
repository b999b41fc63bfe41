// QVKAttachmentCollector: the attachment rows of one open bug form and the submission folder that
// holds their files.
//
// Each collector owns one submission folder, "<Library>/Velmar/<yyyy-MM-dd-HHmmssSS>", created
// exclusively: when another collector took that name in the same hundredth of a second, this one
// takes the first free "<stamp>_01", "<stamp>_02", ... Gathered items, screenshots
// ("Screenshot_01.png", ...), videos ("Video_01.mov", ...) and plain files are copied into it; a
// gather that returns several items becomes a folder "<requirement name>-<stamp>" of the items
// whose names match the requirement. Names taken from a requirement or an extension are used as
// single path components only (a "/" in a requirement's name becomes "_"; an item is named by the
// last component of its path with "." and ".." resolved), so no copy lands outside the folder. The
// archive "<folder name>.tar.gz" is written beside the folder; the token file "__quendrel.json" is
// written inside the collector's own folder and stored last, at the archive's root, so collectors
// archiving at the same time never share it. Symbolic links inside the folder are not followed
// out of it: the archive leaves out an entry whose links lead outside (or back to the folder
// itself), and allFileURLs() does not list a folder reached through such a link.
//
// Rows (QVKAttachment) and the row list are read and changed on the main queue only; every
// instance operation but archivesubmissionDirectoryWithFilerToken() is called there. Gathering
// starts on the default-priority global queue and copies on the diagnostic-extension service's
// queue; screenshots and videos are written on a serial queue of the collector's own (so that
// back-to-back picks get distinct names); each hands its outcome back to the main queue, where the
// row changes, then the completion or the delegate's reloadParent() run. A requirement (a store
// object) is read on its context's queue only. The archive operation may be called from any
// queue: it reads only the two folder locations, which a lock guards.
//
// Outcomes are row states, not errors: a gather that finds no extension, gets no item, copies
// nothing (a single item that cannot be copied, several items of which none matches or none could
// be copied), a screenshot that cannot be encoded or written and a video that cannot be copied
// or moved all end in state 3 (failed). The archive operation gives no location when the token
// file could not be written or the archive not be written whole (QVKArchive removes a partial
// one). File failures are logged through
// QVKLog; the extension look-up and backup-flag failures go to the system log.
//
// Ownership: held by std::shared_ptr (made by init() / initWithRequirements()); work in flight
// keeps the collector, its row, the answers and the completion alive until it ends. The delegate
// is held weakly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKStoredObject.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/diagext/AttachmentItem.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/Queue.h"
#include "sync/QVKAttachment.h"
#include "sync/QVKAttachmentCollectorDelegate.h"

class QVKArchive;

class QVKAttachmentCollector : public std::enable_shared_from_this<QVKAttachmentCollector> {
public:
    using Rows = std::vector<std::shared_ptr<QVKAttachment>>;
    using Completion = std::function<void()>;

    // Loads the diagnostic extensions, starts with no row and creates the submission folder.
    static std::shared_ptr<QVKAttachmentCollector> init();
    // init(), then one row per requirement that yields one (in the given order), then the add
    // row "Add image or video"; not sorted.
    static std::shared_ptr<QVKAttachmentCollector> initWithRequirements(
        const std::vector<std::shared_ptr<QVKFileRequirement>>& requirements);

    QVKAttachmentCollector(const QVKAttachmentCollector&) = delete;
    QVKAttachmentCollector& operator=(const QVKAttachmentCollector&) = delete;

    // Type 1 when the requirement names a diagnostic extension (OrvoOperationName), else type 2
    // when it names a desktop operation, else none; state 0, the requirement's name as text.
    std::shared_ptr<QVKAttachment> attachmentFromRequirement(
        const std::shared_ptr<QVKFileRequirement>& requirement);
    // Sets velmarDir and submissionDir and creates the folder (see above); a folder that cannot
    // be created is logged as "Error: Create folder failed %@", and work goes on.
    void createSubmissionFolder();

    // Gathers a type-1 row's file through the extension its requirement names, with the
    // parameters of `answers` (role to values, QVKFormResponse::answersDictionary()). The row turns
    // 1 at once, then 2 or 3 on the main queue, where `completion` (may be empty) runs after it.
    void gatherFilesForAttachment(const std::shared_ptr<QVKAttachment>& attachment,
                                  orvo::Dictionary answers, Completion completion);
    // {} without a ":area" answer; else {"GXAExtensionAttachmentsParamBundleIDKey": the bundle
    // identifiers of its values}.
    static orvo::Dictionary parametersFromAnswers(const orvo::Dictionary& answers);
    // The area table's identifiers for the first value "<x>:<keyword>[:...]" whose keyword is an
    // area; empty when none is.
    static orvo::Array bundleIDsFromAreas(const orvo::Array& areas);

    // A screenshot row ("Gathering screenshot…", state 1), then its PNG written in the background;
    // no image: "Image is empty!" and no row.
    void addImage(const std::optional<orvo::Bitmap>& image);
    // A video row ("Gathering video…", state 1), then the video copied in the background and
    // moved to "Video_NN.mov" whatever its own extension.
    void addVideo(const orvo::Url& video);
    // Copies each file into the submission folder on the calling thread and adds a type-0 row
    // with the copy's location (none when the copy failed).
    void addFiles(const std::vector<orvo::Url>& files);

    // Requirement rows by requirement name (natural order), then screenshots and videos, then the
    // rest, each group keeping its present order.
    void sortAttachments();
    // Adds rows for the requirements of `requirements` that no row carries, drops requirement rows
    // without a file whose requirement left the set, then sorts.
    void updateRequirements(const QVKObjectSet<QVKFileRequirement>& requirements);
    // Deletes the row's file; a requirement row goes back to state 0 with its requirement's name,
    // any other row leaves the list. A row not in the list is ignored.
    void removeAttachment(const std::shared_ptr<QVKAttachment>& attachment);

    // Every row's file, in row order; a gathered folder (inside the submission folder) as the
    // entries directly inside it.
    std::vector<orvo::Url> allFileURLs() const;
    // True when some row has a requirement and no file.
    bool hasUnmetRequirementAttachments() const;

    // Archives the submission folder beside it (any queue); with a token, writes it as
    // "__quendrel.json" inside the folder and stores it last. None when no archive was written.
    std::optional<orvo::Url> archivesubmissionDirectoryWithFilerToken(
        const std::optional<orvo::Dictionary>& filerToken) const;
    // Removes the submission folder and forgets it; the archive beside it stays.
    void deleteSubmissionDirectory();

    const Rows& attachments() const { return attachments_; }
    void setAttachments(Rows attachments) { attachments_ = std::move(attachments); }
    std::shared_ptr<QVKAttachmentCollectorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QVKAttachmentCollectorDelegate>& delegate) {
        delegate_ = delegate;
    }
    std::optional<orvo::Url> velmarDir() const;
    void setVelmarDir(std::optional<orvo::Url> velmarDir);
    std::optional<orvo::Url> submissionDir() const;
    void setSubmissionDir(std::optional<orvo::Url> submissionDir);

    // Copies a file or folder into `destinationDir` (created when missing) under its own name made
    // unique; the copy's location, or none after "Error copying (%@) %@".
    static std::optional<orvo::Url> copyPath(const orvo::Url& source,
                                             const orvo::Url& destinationDir);
    // zipped false: copyPath(source, destinationDir). zipped true: archives the folder `source`
    // into "<source name>.tar.gz" in `destinationDir`, with the token file when one is given.
    static std::optional<orvo::Url> copyPath(const orvo::Url& source,
                                             const orvo::Url& destinationDir, bool zipped,
                                             const std::optional<orvo::Dictionary>& filerToken);
    // The current time as "yyyy-MM-dd-HHmmssSS" in the device's time zone.
    static std::string uniqueDateString();
    // Deletes the file or folder when something is there; "Error removing file: %@, %@" on failure.
    static void removeFile(const orvo::Url& url);
    // `url` itself when nothing is there and `alwaysIndex` is false; else the first free
    // "<path without extension>_NN<extension>" (NN from 01; _100 after _99). A dangling symbolic
    // link counts as something.
    static orvo::Url getUniqueDestinationURLforURL(const orvo::Url& url, bool alwaysIndex);

private:
    struct Gather;

    QVKAttachmentCollector();

    static void startGather(Gather gather);
    static std::optional<std::filesystem::path> copyItems(
        const Gather& gather, const std::vector<orvo::diagext::AttachmentItem>& items);
    static std::optional<std::filesystem::path> copyIntoFolder(
        const std::vector<orvo::diagext::AttachmentItem>& items,
        const std::filesystem::path& folder);
    static void finishGather(Gather gather, std::optional<std::filesystem::path> location);
    static std::optional<std::filesystem::path> writeImage(const orvo::Bitmap& image,
                                                           const std::filesystem::path& folder);
    static std::optional<std::filesystem::path> moveVideoIn(const orvo::Url& video,
                                                            const orvo::Url& folder);
    static std::optional<orvo::Url> archiveFolder(
        const std::filesystem::path& folder, const std::filesystem::path& destination,
        const std::optional<orvo::Dictionary>& filerToken);
    static void addTopLevelEntries(QVKArchive& archive, const std::filesystem::path& folder);

    void appendRow(std::int64_t type, std::int64_t state, std::string displayName);
    void reloadParent() const;
    // The requirements of the set that no row carries.
    QVKObjectSet<QVKFileRequirement> requirementsWithoutRow(
        const QVKObjectSet<QVKFileRequirement>& requirements) const;

    Rows attachments_;
    std::weak_ptr<QVKAttachmentCollectorDelegate> delegate_;
    const std::shared_ptr<orvo::Queue> fileQueue_;  // screenshots and videos, one at a time
    mutable orvo::Mutex directoriesMutex_;
    std::optional<orvo::Url> velmarDir_ ORVO_GUARDED_BY(directoriesMutex_);
    std::optional<orvo::Url> submissionDir_ ORVO_GUARDED_BY(directoriesMutex_);
};
