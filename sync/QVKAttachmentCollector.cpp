/*
 * Turns extension output, pictures, videos and plain files into copies in one submission folder,
 * and that folder into an archive. A gather is a Gather value moved through startGather(),
 * copyItems() and finishGather(), which run on different queues; screenshots and videos take a
 * shorter way over fileQueue_. Background steps give back an optional path, and applyOutcome()
 * turns it into the row's state on the main queue, so no step there touches the row list. Files
 * brought in from outside pass through copyPath(), which finds a free name and narrows the
 * permissions. Each step takes its own copy of submissionDir_ and treats an absent one as a failed
 * outcome, since deleteSubmissionDirectory() may clear it meanwhile.
 */
#include "sync/QVKAttachmentCollector.h"

#include <sys/stat.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

#include "model/support/QVKLog.h"
#include "platform/core/Clock.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/FileCopier.h"
#include "platform/core/Files.h"
#include "platform/core/FolderBoundary.h"
#include "platform/core/Json.h"
#include "platform/core/Locale.h"
#include "platform/core/Png.h"
#include "platform/core/StringFormat.h"
#include "platform/diagext/ExtensionManager.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/syslog/SystemLog.h"
#include "sync/QVKArchive.h"

namespace fs = std::filesystem;

namespace {

// archiveFolder() writes the token under this name and addTopLevelEntries() skips the same name,
// so both must go on using this one constant; otherwise the token would be stored twice.
constexpr const char* kTokenFileName = "__quendrel.json";
constexpr const char* kBundleIDParameterKey = "GXAExtensionAttachmentsParamBundleIDKey";
constexpr const char* kAreaRole = ":area";

fs::path pathOf(const orvo::Url& url) {
    return url.path();
}

orvo::Url urlOf(const fs::path& path) {
    return orvo::Url::fileUrl(path.string());
}

std::string urlText(const fs::path& path) {
    return urlOf(path).absoluteString();
}

// True when anything is at the path, a dangling symbolic link included.
bool namesSomething(const fs::path& path) {
    // The error_code overload keeps a failed look-up from throwing, and symlink_status() looks at
    // the link itself rather than at its target.
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Names compared case-sensitively, byte by byte, except that runs of decimal digits compare by
// their numeric value ("File 2" before "File 10"; "File 10" before "file 3").
bool numericRunsLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Only when both sides stand at a digit are whole runs compared; a digit against any other
        // character falls through to the byte comparison below.
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t startA = i;
            const std::size_t startB = j;
            while (i < a.size() && isDigit(a[i])) {
                ++i;
            }
            while (j < b.size() && isDigit(b[j])) {
                ++j;
            }
            std::string_view runA = a.substr(startA, i - startA);
            std::string_view runB = b.substr(startB, j - startB);
            // Leading zeros are dropped so that "007" and "7" count as equal. For a run of zeros
            // alone find_first_not_of() gives npos, and min() turns that into the run's length,
            // leaving an empty run that is smaller than any other number.
            runA.remove_prefix(std::min(runA.find_first_not_of('0'), runA.size()));
            runB.remove_prefix(std::min(runB.find_first_not_of('0'), runB.size()));
            // Without leading zeros the longer run is the larger number, so "2" comes before "10"
            // by length 1 against 2. Runs of equal length compare as text, and since nothing is
            // converted to an integer, a run of any length cannot overflow.
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            if (runA != runB) {
                return runA < runB;
            }
            continue;
        }
        if (a[i] != b[j]) {
            // The cast makes bytes from 0x80 up, as in UTF-8 text, sort after ASCII also where
            // char is signed.
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        }
        ++i;
        ++j;
    }
    // At least one name is used up here, so a is less only when it ended first: "File" against
    // "File 2" gives 0 < 2. Names such as "File 07" and "File 7" leave 0 < 0 both ways and count
    // as equal.
    return a.size() - i < b.size() - j;
}

// Prefers the text stored under the localized-description key and falls back to the error's own
// description when the key is missing or its value is not a text.
std::string localizedDescription(const orvo::Error& error) {
    const auto found = error.userInfo.find(orvo::kLocalizedDescriptionKey);
    const std::string* text = found != error.userInfo.end() ? found->second.text() : nullptr;
    return text != nullptr ? *text : error.description();
}

void writeToSystemLog(const std::string& message) {
    orvo::SystemLog("Velmar").send(LOG_ERR, message);
}

// A name used as one path component only: every "/" in it becomes "_".
std::string singleComponent(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The last component of a path once "." and ".." are resolved as written and trailing separators
// ignored: "/x/dir/", "/x/dir/." and "/x/dir/sub/.." all give "dir", never "." or "..".
std::string lastComponent(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename()) {
        // A normalised path without a filename ends in a separator, as "/x/dir/" does, and
        // parent_path() takes off just that separator.
        normal = normal.parent_path();
    }
    return normal.filename().string();
}

// Puts the index before the last extension only: "Screenshot.png" with 1 gives
// "Screenshot_01.png", and "logs.tar.gz" gives "logs.tar_01.gz". The two digits are a minimum, so
// 100 gives "_100".
fs::path indexedPath(const fs::path& path, int index) {
    std::string name = orvo::formatString("%@_%.2d", path.stem().string(), index);
    return path.parent_path() / (name + path.extension().string());
}

// Anything already at the path counts, even a plain file, and a failure is only logged; the caller
// learns of either when its own copy or write into the folder fails.
void ensureFolder(const fs::path& folder) {
    if (!namesSomething(folder) && !orvo::Files::createDirectory(folder).ok()) {
        QVK_LOG_ERROR("Error: Create folder failed %@", urlText(folder));
    }
}

// Creates `wanted`, or the first free "<wanted>_NN", with mkdir(2), which fails when the name is
// taken; so collectors made at the same moment never share a folder. The folder is 0700 whatever
// the umask.
fs::path createExclusiveFolder(const fs::path& wanted) {
    for (int index = 0;; ++index) {
        fs::path candidate = index == 0 ? wanted : indexedPath(wanted, index);
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            // mkdir() masks its mode with the umask, so a umask of 0277 would leave 0500 and no
            // file could be created inside; chmod() is not subject to the umask.
            if (::chmod(candidate.c_str(), 0700) != 0) {
                QVK_LOG_ERROR("Error: Create folder failed %@", urlText(candidate));
            }
            return candidate;
        }
        // Only a taken name is worth another index. Other errors, such as a missing parent folder,
        // would come back for each candidate and keep the loop going forever, so the name is
        // returned although nothing was created, and copyPath() tries again through
        // ensureFolder().
        if (errno != EEXIST) {
            QVK_LOG_ERROR("Error: Create folder failed %@", urlText(candidate));
            return candidate;
        }
    }
}

// A copy holds the user's data whatever the bits of what it was copied from: its files keep only
// their owner's bits and its folders are 0700 (a copy holds no links). 0, or the first errno.
int restrictToOwner(const fs::path& copy) {
    auto restrict = [](const fs::path& path) {
        struct stat info {};
        // Masking with 0700 turns 0644 into 0600 and 0755 into 0700, and drops the set-user-ID,
        // set-group-ID and sticky bits too. errno is read right after the failing call, as a later
        // call could overwrite it.
        const bool done =
            ::lstat(path.c_str(), &info) == 0 &&
            ::chmod(path.c_str(), S_ISDIR(info.st_mode) ? 0700 : info.st_mode & 0700) == 0;
        return done ? 0 : errno;
    };
    // The top of the copy goes first: a folder copied without its read or search bit could not be
    // walked until it is 0700.
    int code = restrict(copy);
    if (code != 0 || !orvo::Files::isDirectory(copy)) {
        return code;
    }
    std::error_code error;
    // The iterator opens a subfolder only when it is advanced, so restrict() has already made that
    // subfolder 0700 by the time it is entered. The walk stops at the first failure of either
    // kind.
    for (fs::recursive_directory_iterator entry(copy, error), end;
         code == 0 && !error && entry != end; entry.increment(error)) {
        code = restrict(entry->path());
    }
    return code != 0 ? code : error.value();
}

// Keywords of the issue areas and the bundle identifier of the built-in app or service each
// concerns; made once per process (a function-local static is initialised exactly once, also
// when two gathers ask at the same moment).
const std::map<std::string, orvo::Array, std::less<>>& areaTable() {
    // The map is allocated and never freed, so a gather still running on a background queue while
    // the process exits does not meet a destroyed table. It does not change after construction, so
    // readers need no lock.
    static const auto* table = new std::map<std::string, orvo::Array, std::less<>>{
        {"accessibility", {"com.tolvane.Accessibility"}},
        {"backup", {"com.tolvane.Backup"}},
        {"battery", {"com.tolvane.PowerManager"}},
        {"bluetooth", {"com.tolvane.Bluetooth"}},
        {"books", {"com.tolvane.Books"}},
        {"browser", {"com.tolvane.Browser"}},
        {"calculator", {"com.tolvane.Calculator"}},
        {"calendar", {"com.tolvane.Calendar"}},
        {"camera", {"com.tolvane.Camera"}},
        {"cellular", {"com.tolvane.Cellular"}},
        {"clock", {"com.tolvane.Clock"}},
        {"compass", {"com.tolvane.Compass"}},
        {"contacts", {"com.tolvane.Contacts"}},
        {"dictation", {"com.tolvane.Dictation"}},
        {"files", {"com.tolvane.Files"}},
        {"health", {"com.tolvane.Health"}},
        {"homescreen", {"com.tolvane.HomeScreen"}},
        {"keyboard", {"com.tolvane.Keyboard"}},
        {"location", {"com.tolvane.Location"}},
        {"lockscreen", {"com.tolvane.LockScreen"}},
        {"mail", {"com.tolvane.Mail"}},
        {"maps", {"com.tolvane.Maps"}},
        {"messages", {"com.tolvane.Messages"}},
        {"music", {"com.tolvane.Music"}},
        {"notes", {"com.tolvane.Notes"}},
        {"notifications", {"com.tolvane.NotificationCenter"}},
        {"phone", {"com.tolvane.Phone"}},
        {"photos", {"com.tolvane.Photos"}},
        {"podcasts", {"com.tolvane.Podcasts"}},
        {"reminders", {"com.tolvane.Reminders"}},
        {"settings", {"com.tolvane.Preferences"}},
        {"stocks", {"com.tolvane.Stocks"}},
        {"store", {"com.tolvane.Store"}},
        {"video", {"com.tolvane.Videos"}},
        {"voicememos", {"com.tolvane.VoiceMemos"}},
        {"wallet", {"com.tolvane.Wallet"}},
        {"weather", {"com.tolvane.Weather"}},
        {"wifi", {"com.tolvane.WiFi"}},
    };
    return *table;
}

// The second part of "<x>:<keyword>[:...]"; none for a value without ":" or not a text.
std::optional<std::string> areaKeyword(const orvo::Value& value) {
    const std::string* text = value.text();
    if (!text) {
        return std::nullopt;
    }
    std::size_t first = text->find(':');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    std::size_t second = text->find(':', first + 1);
    // For "x:mail:1" the colons are at 1 and 6, so 4 characters from index 2 give "mail"; for
    // "x:mail" the rest of the text is taken. "x:" gives an empty keyword, which is not in the
    // table.
    return text->substr(first + 1,
                        second == std::string::npos ? std::string::npos : second - first - 1);
}

bool isRequirementRow(const QVKAttachment& row) {
    return row.attachmentType() == QVKAttachment::kExtensionRequirement ||
           row.attachmentType() == QVKAttachment::kDesktopRequirement;
}

bool isPickedRow(const QVKAttachment& row) {
    return row.attachmentType() == QVKAttachment::kScreenshot ||
           row.attachmentType() == QVKAttachment::kVideo;
}

// Runs `block` on the queue of the requirement's context, where a store object may be read, and
// waits for it; at once when the object has left its context (its values stay readable).
void onRequirementQueue(const std::shared_ptr<QVKFileRequirement>& requirement,
                        const std::function<void()>& block) {
    // The context is held in a local pointer so that it lives until the block has run. Both
    // branches finish the block before returning, which is why callers may capture their locals by
    // reference.
    if (std::shared_ptr<orvo::store::ObjectContext> context = requirement->context()) {
        context->performAndWait(block);
    } else {
        block();
    }
}

// The row's outcome, applied on the main queue: its file and state 2, or state 3.
void applyOutcome(QVKAttachment& row, const std::optional<fs::path>& location) {
    if (location) {
        row.setFileURL(urlOf(*location));
        row.setGatherState(QVKAttachment::kGathered);
    } else {
        row.setGatherState(QVKAttachment::kFailed);
    }
}

}  // namespace

// One gather in flight: what it needs of the row's requirement is read on the main queue when it
// starts, so the background steps touch no store object but through onRequirementQueue().
struct QVKAttachmentCollector::Gather {
    std::shared_ptr<QVKAttachmentCollector> collector;
    std::shared_ptr<QVKAttachment> row;
    // Kept beside the copied texts because matchesFilename() has to be asked later, once the item
    // names are known.
    std::shared_ptr<QVKFileRequirement> requirement;
    std::string identifier;
    std::string requirementName;
    orvo::Dictionary answers;
    Completion completion;
};

QVKAttachmentCollector::QVKAttachmentCollector()
    : fileQueue_(orvo::Queue::makeSerial("QVKAttachmentCollector.files")) {}

std::shared_ptr<QVKAttachmentCollector> QVKAttachmentCollector::init() {
    // An information file that cannot be used only leaves its extension out; gathers through it
    // then find no extension and say so.
    orvo::diagext::ExtensionManager::shared().loadExtensions();
    // The constructor is private, which std::make_shared cannot reach, so the object is made with
    // new.
    std::shared_ptr<QVKAttachmentCollector> collector(new QVKAttachmentCollector());
    collector->createSubmissionFolder();
    return collector;
}

std::shared_ptr<QVKAttachmentCollector> QVKAttachmentCollector::initWithRequirements(
    const std::vector<std::shared_ptr<QVKFileRequirement>>& requirements) {
    std::shared_ptr<QVKAttachmentCollector> collector = init();
    for (const auto& requirement : requirements) {
        if (std::shared_ptr<QVKAttachment> row =
                collector->attachmentFromRequirement(requirement)) {
            collector->attachments_.push_back(std::move(row));
        }
    }
    collector->appendRow(QVKAttachment::kAddRow, QVKAttachment::kAddRowState, "Add image or video");
    return collector;
}

std::shared_ptr<QVKAttachment> QVKAttachmentCollector::attachmentFromRequirement(
    const std::shared_ptr<QVKFileRequirement>& requirement) {
    std::int64_t type;
    // An absent name and an empty one are treated alike, and the extension name is looked at
    // first, so a requirement that has both becomes an extension row.
    if (!requirement->OrvoOperationName().value_or("").empty()) {
        type = QVKAttachment::kExtensionRequirement;
    } else if (!requirement->operationName().value_or("").empty()) {
        type = QVKAttachment::kDesktopRequirement;
    } else {
        return nullptr;
    }
    auto row = std::make_shared<QVKAttachment>();
    row->setAttachmentType(type);
    row->setGatherState(QVKAttachment::kNotGathered);
    row->setRequirement(requirement);
    row->setDisplayName(requirement->name());
    return row;
}

void QVKAttachmentCollector::createSubmissionFolder() {
    const fs::path velmar = fs::path(orvo::DeviceRoot::libraryPath()) / "Velmar";
    setVelmarDir(urlOf(velmar));
    // A Velmar folder that cannot be made shows in the submission folder's own failure.
    (void)orvo::Files::createDirectory(velmar);
    // Needs the parent made just above, because mkdir() creates a single level. The location
    // stored is the one actually taken, which may carry an index, and it is stored even when the
    // folder could not be created.
    setSubmissionDir(urlOf(createExclusiveFolder(velmar / uniqueDateString())));
}

void QVKAttachmentCollector::gatherFilesForAttachment(
    const std::shared_ptr<QVKAttachment>& attachment, orvo::Dictionary answers,
    Completion completion) {
    // Set before the work is queued, so the row already shows as gathering when this returns, and
    // the outcome, applied later on the main queue, cannot be overwritten by it.
    attachment->setGatherState(QVKAttachment::kGathering);
    const std::shared_ptr<QVKFileRequirement>& requirement = attachment->requirement();
    Gather gather{
        .collector = shared_from_this(),
        .row = attachment,
        .requirement = requirement,
        .identifier = requirement ? requirement->OrvoOperationName().value_or("") : "",
        .requirementName = requirement ? requirement->name().value_or("") : "",
        .answers = std::move(answers),
        .completion = std::move(completion),
    };
    // The closure is mutable because it moves its Gather on into startGather(), so it can serve
    // for one run only.
    orvo::Queue::global()->async(
        [gather = std::move(gather)]() mutable { startGather(std::move(gather)); });
}

// On the default-priority global queue.
void QVKAttachmentCollector::startGather(Gather gather) {
    // Either finishes the gather at once, when no extension has the identifier, or hands it to the
    // answer handler, which finishes it. Each way has to end in finishGather(), or the row would
    // stay in the gathering state and the completion would not run.
    std::shared_ptr<orvo::diagext::Extension> extension =
        orvo::diagext::ExtensionManager::shared().extensionWithIdentifier(gather.identifier);
    if (!extension) {
        writeToSystemLog(orvo::formatString("No extension for operation: %@", gather.identifier));
        finishGather(std::move(gather), std::nullopt);
        return;
    }
    // A module that cannot be loaded answers with no item, which fails the gather below.
    (void)extension->loadExtendedInformation();
    // Built as a separate step because the call below moves the gather, answers included, into the
    // handler. Arguments are evaluated in no fixed order, so reading the answers inside that call
    // could find them already moved away.
    orvo::Dictionary parameters = parametersFromAnswers(gather.answers);
    extension->requestAttachments(
        std::move(parameters),
        [gather = std::move(gather)](std::vector<orvo::diagext::AttachmentItem> items) mutable {
            // copyItems() borrows the gather, so it must be done before the next line moves it
            // away.
            std::optional<fs::path> location = copyItems(gather, items);
            finishGather(std::move(gather), std::move(location));
        });
}

// On the diagnostic-extension service's queue: one item is copied as it is, several into a dated
// folder of those whose names match the requirement. The location, or none when nothing was
// copied.
std::optional<fs::path> QVKAttachmentCollector::copyItems(
    const Gather& gather, const std::vector<orvo::diagext::AttachmentItem>& items) {
    // Read when the items arrive, not when the gather started: a submission folder deleted in
    // between makes this gather fail instead of creating the folder anew.
    std::optional<orvo::Url> submission = gather.collector->submissionDir();
    if (items.empty() || !submission) {
        return std::nullopt;
    }
    if (items.size() == 1) {
        // A lone item is taken whatever its name; matchesFilename() is asked only where there are
        // several to choose from.
        std::optional<orvo::Url> copy = copyPath(items.front().fileUrl(), *submission);
        return copy ? std::optional(pathOf(*copy)) : std::nullopt;
    }
    std::vector<orvo::diagext::AttachmentItem> matching;
    // All names are matched in one visit to the context's queue, and the copying, which may be
    // slow, happens afterwards outside it.
    onRequirementQueue(gather.requirement, [&] {
        for (const auto& item : items) {
            if (gather.requirement->matchesFilename(lastComponent(item.path()))) {
                matching.push_back(item);
            }
        }
    });
    // A requirement named "Net/Logs" gives "Net_Logs-" and the stamp. With the "/" left in, the
    // name would mean nested folders, and a name starting with "/" would replace the submission
    // path altogether, as operator/ does with an absolute right side. The folder is not made here;
    // the first copyPath() into it does that.
    const fs::path folder =
        pathOf(*submission) / singleComponent(gather.requirementName + "-" + uniqueDateString());
    return copyIntoFolder(matching, folder);
}

std::optional<fs::path> QVKAttachmentCollector::copyIntoFolder(
    const std::vector<orvo::diagext::AttachmentItem>& items, const fs::path& folder) {
    bool copied = false;
    for (const auto& item : items) {
        // copyPath() stands on the left of || on purpose: the other way round, the first success
        // would short-circuit and the remaining items would not be copied. One success among
        // several items is enough.
        copied = copyPath(item.fileUrl(), urlOf(folder)).has_value() || copied;
    }
    // With no matching item the folder was never made; when every copy failed, copyPath() may have
    // made it, and it is removed so that no empty folder ends up in the archive.
    if (!copied) {
        if (namesSomething(folder)) {
            removeFile(urlOf(folder));
        }
        return std::nullopt;
    }
    // Failing to set the flag is only logged, since the copies themselves are complete and the
    // gather still counts as a success.
    if (orvo::Status excluded = orvo::Files::setExcludedFromBackup(folder, true);
        !excluded.ok()) {
        writeToSystemLog(orvo::formatString("Error excluding %@ from backup %@",
                                            folder.filename().string(), excluded.error()));
    }
    return folder;
}

void QVKAttachmentCollector::finishGather(Gather gather, std::optional<fs::path> location) {
    // The name, file and state are all set before the completion runs, so it sees the finished
    // row. A failed gather keeps the display name it had. The completion is tested first because
    // calling an empty std::function throws.
    orvo::Queue::main()->async([gather = std::move(gather), location = std::move(location)] {
        if (location) {
            QVK_LOG_DEBUG("To attach: %@", urlText(*location));
            gather.row->setDisplayName(location->filename().string());
        }
        applyOutcome(*gather.row, location);
        if (gather.completion) {
            gather.completion();
        }
    });
}

orvo::Dictionary QVKAttachmentCollector::parametersFromAnswers(const orvo::Dictionary& answers) {
    auto area = answers.find(kAreaRole);
    if (area == answers.end()) {
        return {};
    }
    // A single value that is not a list is treated as a list of one. When no value names a known
    // area the key is still present, with an empty list, unlike the empty dictionary given when
    // there is no area answer at all.
    const orvo::Array* values = area->second.array();
    return {{kBundleIDParameterKey,
             orvo::Value(bundleIDsFromAreas(values ? *values : orvo::Array{area->second}))}};
}

orvo::Array QVKAttachmentCollector::bundleIDsFromAreas(const orvo::Array& areas) {
    for (const orvo::Value& area : areas) {
        std::optional<std::string> keyword = areaKeyword(area);
        if (!keyword) {
            continue;
        }
        auto found = areaTable().find(*keyword);
        if (found != areaTable().end()) {
            // The first known area ends the search: for "x:other", "x:mail" and "x:wifi" the
            // result is the entry of "mail" alone, because "other" is not in the table and "wifi"
            // is not reached.
            return found->second;
        }
    }
    return {};
}

void QVKAttachmentCollector::addImage(const std::optional<orvo::Bitmap>& image) {
    if (!image) {
        QVK_LOG_INFO("Image is empty!");
        return;
    }
    appendRow(QVKAttachment::kScreenshot, QVKAttachment::kGathering, "Gathering screenshot…");
    reloadParent();
    // The new row is picked up with back() after reloadParent() has run, so a delegate must not
    // add, remove or reorder rows during that call. The closure holds the row itself, not its
    // position, because sorting may move it before the file is written.
    fileQueue_->async([self = shared_from_this(), row = attachments_.back(), image = *image,
                       folder = submissionDir()] {
        std::optional<fs::path> location =
            folder ? writeImage(image, pathOf(*folder)) : std::nullopt;
        orvo::Queue::main()->async([self, row, location] {
            applyOutcome(*row, location);
            self->sortAttachments();
            self->reloadParent();
        });
    });
}

std::optional<fs::path> QVKAttachmentCollector::writeImage(const orvo::Bitmap& image,
                                                           const fs::path& folder) {
    // The index is always added, so the first picture is "Screenshot_01.png". The name is only
    // looked up here and taken by the write further down, so two pictures get different names only
    // because fileQueue_ runs one block at a time.
    const fs::path location =
        pathOf(getUniqueDestinationURLforURL(urlOf(folder / "Screenshot.png"), true));
    QVK_LOG_DEBUG("Image URL: %@", urlText(location));
    std::optional<orvo::Data> png = orvo::encodePng(image);
    if (!png) {
        QVK_LOG_ERROR("Error encoding image for %@", urlText(location));
        return std::nullopt;
    }
    if (orvo::Status written = orvo::Files::writeAtomically(location, *png); !written.ok()) {
        QVK_LOG_ERROR("Error writing image %@: %@", urlText(location),
                      localizedDescription(written.error()));
        return std::nullopt;
    }
    return location;
}

void QVKAttachmentCollector::addVideo(const orvo::Url& video) {
    appendRow(QVKAttachment::kVideo, QVKAttachment::kGathering, "Gathering video…");
    reloadParent();
    // As in addImage(), back() must still be the row just appended. Sharing fileQueue_ with the
    // pictures keeps the look-up of a free video name and the move to it from interleaving with
    // another pick.
    fileQueue_->async(
        [self = shared_from_this(), row = attachments_.back(), video, folder = submissionDir()] {
            std::optional<fs::path> location = folder ? moveVideoIn(video, *folder) : std::nullopt;
            orvo::Queue::main()->async([self, row, location] {
                // Sorting looks at row types and requirement names, not at states or files, so it
                // gives the same order before the outcome is applied as after it.
                self->sortAttachments();
                applyOutcome(*row, location);
                self->reloadParent();
            });
        });
}

std::optional<fs::path> QVKAttachmentCollector::moveVideoIn(const orvo::Url& video,
                                                            const orvo::Url& folder) {
    // Works in two steps: copyPath() brings the video in under its own name with narrowed
    // permissions, then the copy is renamed, so the source stays where it was.
    std::optional<orvo::Url> copy = copyPath(video, folder);
    if (!copy) {
        return std::nullopt;
    }
    // Looked up after the copy exists, so the two cannot collide: a source called "Video_01.mov"
    // is copied under that name first, and the final name becomes "Video_02.mov".
    const fs::path location =
        pathOf(getUniqueDestinationURLforURL(folder.appendingPathComponent("Video.mov"), true));
    if (orvo::Status moved = orvo::Files::move(pathOf(*copy), location); !moved.ok()) {
        QVK_LOG_ERROR("Error moving video to %@: %@", urlText(location),
                      localizedDescription(moved.error()));
        // Without this the copy would stay in the submission folder under its source name and go
        // into the archive although its row says failed.
        removeFile(*copy);
        return std::nullopt;
    }
    QVK_LOG_DEBUG("Video URL: %@", urlText(location));
    return location;
}

void QVKAttachmentCollector::addFiles(const std::vector<orvo::Url>& files) {
    std::optional<orvo::Url> folder = submissionDir();
    for (const orvo::Url& file : files) {
        auto row = std::make_shared<QVKAttachment>();
        // The row is added even when the copy failed, and then has no location, which
        // allFileURLs() skips. The list is neither sorted nor reloaded here.
        row->setFileURL(folder ? copyPath(file, *folder) : std::nullopt);
        attachments_.push_back(std::move(row));
    }
}

void QVKAttachmentCollector::sortAttachments() {
    Rows requirementRows;
    Rows pickedRows;
    Rows otherRows;
    // Every row goes into exactly one group, so the list rebuilt below has the same rows as
    // before, and the groups' shared pointers keep the rows alive while the list is cleared.
    for (const auto& row : attachments_) {
        (isRequirementRow(*row) ? requirementRows
         : isPickedRow(*row)    ? pickedRows
                                : otherRows)
            .push_back(row);
    }
    std::vector<std::pair<std::string, std::shared_ptr<QVKAttachment>>> named;
    for (const auto& row : requirementRows) {
        // A row of either requirement type must carry a requirement, as it is dereferenced here
        // without a test; attachmentFromRequirement() sets the two together. Taking the names out
        // first reads each one once instead of at every comparison.
        named.emplace_back(row->requirement()->name().value_or(""), row);
    }
    // A stable sort keeps rows whose names count as equal, such as "Log 07" and "Log 7", in their
    // present order, so repeated sorting does not make them swap places.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return numericRunsLess(a.first, b.first);
    });
    attachments_.clear();
    for (auto& [name, row] : named) {
        attachments_.push_back(std::move(row));
    }
    attachments_.insert(attachments_.end(), pickedRows.begin(), pickedRows.end());
    attachments_.insert(attachments_.end(), otherRows.begin(), otherRows.end());
}

void QVKAttachmentCollector::updateRequirements(
    const QVKObjectSet<QVKFileRequirement>& requirements) {
    QVKObjectSet<QVKFileRequirement> toAdd = requirementsWithoutRow(requirements);
    // All three conditions must hold, so a row that already has its file stays even when its
    // requirement has left the set, and what was gathered is not lost from the form.
    std::erase_if(attachments_, [&](const std::shared_ptr<QVKAttachment>& row) {
        return isRequirementRow(*row) && !requirements.contains(row->requirement()) &&
               !row->fileURL();
    });
    for (const auto& requirement : toAdd) {
        // A requirement with neither operation name yields no row, so it stays uncarried and is
        // simply tried again at the next update.
        if (std::shared_ptr<QVKAttachment> row = attachmentFromRequirement(requirement)) {
            attachments_.push_back(std::move(row));
        }
    }
    sortAttachments();
}

QVKObjectSet<QVKFileRequirement> QVKAttachmentCollector::requirementsWithoutRow(
    const QVKObjectSet<QVKFileRequirement>& requirements) const {
    QVKObjectSet<QVKFileRequirement> without = requirements;
    for (const auto& row : attachments_) {
        without.erase(row->requirement());
    }
    return without;
}

void QVKAttachmentCollector::removeAttachment(const std::shared_ptr<QVKAttachment>& attachment) {
    auto found = std::find(attachments_.begin(), attachments_.end(), attachment);
    if (found == attachments_.end()) {
        return;
    }
    if (attachment->fileURL()) {
        // Done while the row still has its location, which is cleared next. A failed removal is
        // only logged, and the row is reset or dropped all the same.
        removeFile(*attachment->fileURL());
    }
    attachment->setFileURL(std::nullopt);
    // Whether the row stays depends on its having a requirement, not on its type: the form still
    // asks for that file, so the row becomes ready for another gather.
    if (attachment->requirement()) {
        attachment->setDisplayName(attachment->requirement()->name());
        attachment->setGatherState(QVKAttachment::kNotGathered);
    } else {
        attachments_.erase(found);
    }
}

std::vector<orvo::Url> QVKAttachmentCollector::allFileURLs() const {
    std::optional<orvo::Url> folder = submissionDir();
    std::optional<orvo::FolderBoundary> boundary;
    if (folder) {
        // When no boundary can be made, for instance after the submission folder was deleted, no
        // folder is expanded and each row gives its own location.
        if (auto made = orvo::FolderBoundary::make(pathOf(*folder))) {
            boundary = std::move(*made);
        }
    }
    std::vector<orvo::Url> urls;
    for (const auto& row : attachments_) {
        if (!row->fileURL()) {
            continue;
        }
        const fs::path path = pathOf(*row->fileURL());
        std::optional<std::vector<std::string>> names;
        if (boundary && boundary->contains(path) && orvo::Files::isDirectory(path)) {
            if (auto listed = orvo::Files::list(path)) {
                names = std::move(*listed);
            }
        }
        // No listing means a plain file, a folder outside the boundary or one that could not be
        // read, and the location is given as it is. A folder that was listed but is empty adds
        // nothing. Only one level is opened, so a subfolder appears as a single entry.
        if (!names) {
            urls.push_back(*row->fileURL());
            continue;
        }
        for (const std::string& name : *names) {
            urls.push_back(urlOf(path / name));
        }
    }
    return urls;
}

bool QVKAttachmentCollector::hasUnmetRequirementAttachments() const {
    return std::any_of(attachments_.begin(), attachments_.end(),
                       [](const auto& row) { return row->requirement() && !row->fileURL(); });
}

std::optional<orvo::Url> QVKAttachmentCollector::archivesubmissionDirectoryWithFilerToken(
    const std::optional<orvo::Dictionary>& filerToken) const {
    std::optional<orvo::Url> submission = submissionDir();
    std::optional<orvo::Url> velmar = velmarDir();
    if (!submission || !velmar) {
        return std::nullopt;
    }
    // The destination is the parent of the folder being archived, so the growing archive is not
    // among the entries it packs.
    return copyPath(*submission, *velmar, true, filerToken);
}

void QVKAttachmentCollector::deleteSubmissionDirectory() {
    if (std::optional<orvo::Url> folder = submissionDir()) {
        // The folder is removed while its location is still known. Afterwards new gathers,
        // pictures and videos find no folder and end as failed, and archiving gives no location.
        removeFile(*folder);
    }
    setSubmissionDir(std::nullopt);
}

std::optional<orvo::Url> QVKAttachmentCollector::velmarDir() const {
    orvo::MutexLock lock(directoriesMutex_);
    // Returns a copy made under the lock, so the caller can go on using it while another queue
    // sets a new value.
    return velmarDir_;
}

void QVKAttachmentCollector::setVelmarDir(std::optional<orvo::Url> velmarDir) {
    orvo::MutexLock lock(directoriesMutex_);
    velmarDir_ = std::move(velmarDir);
}

std::optional<orvo::Url> QVKAttachmentCollector::submissionDir() const {
    orvo::MutexLock lock(directoriesMutex_);
    return submissionDir_;
}

void QVKAttachmentCollector::setSubmissionDir(std::optional<orvo::Url> submissionDir) {
    orvo::MutexLock lock(directoriesMutex_);
    submissionDir_ = std::move(submissionDir);
}

std::optional<orvo::Url> QVKAttachmentCollector::copyPath(const orvo::Url& source,
                                                          const orvo::Url& destinationDir) {
    return copyPath(source, destinationDir, false, std::nullopt);
}

std::optional<orvo::Url> QVKAttachmentCollector::copyPath(
    const orvo::Url& source, const orvo::Url& destinationDir, bool zipped,
    const std::optional<orvo::Dictionary>& filerToken) {
    const fs::path from = pathOf(source);
    const fs::path folder = pathOf(destinationDir);
    ensureFolder(folder);
    if (zipped) {
        return archiveFolder(from, folder, filerToken);
    }
    // A second "log.txt" becomes "log_01.txt" rather than replacing the first. The name comes from
    // the resolved last component, so a source path ending in ".." cannot lead the copy out of the
    // folder.
    const fs::path target = pathOf(
        getUniqueDestinationURLforURL(urlOf(folder / singleComponent(lastComponent(from))), false));
    if (orvo::Status copied = orvo::FileCopier::copy(from, target); !copied.ok()) {
        QVK_LOG_ERROR("Error copying (%@) %@", copied.error().code, source.absoluteString());
        return std::nullopt;
    }
    if (const int code = restrictToOwner(target)) {
        QVK_LOG_ERROR("Error copying (%@) %@", code, source.absoluteString());
        // A copy whose permissions could not all be narrowed is removed and reported as failed,
        // rather than kept while others may be able to read it.
        removeFile(urlOf(target));
        return std::nullopt;
    }
    return urlOf(target);
}

// The archive "<folder name>.tar.gz" in `destination`: the folder's top-level entries under their
// own names (folders walked by QVKArchive), then the token file, if one was asked for. None when
// the token could not be written or the archive not be written whole.
std::optional<orvo::Url> QVKAttachmentCollector::archiveFolder(
    const fs::path& folder, const fs::path& destination,
    const std::optional<orvo::Dictionary>& filerToken) {
    const fs::path tokenFile = folder / kTokenFileName;
    if (filerToken) {
        std::string json = orvo::Json::write(orvo::Value(*filerToken));
        // The token is written before the archive is opened, so a failure here returns with no
        // archive begun.
        if (orvo::Status written = orvo::Files::writeAtomically(tokenFile, json); !written.ok()) {
            QVK_LOG_ERROR("Error writing %@: %@", urlText(tokenFile),
                          localizedDescription(written.error()));
            return std::nullopt;
        }
    }
    // The name is the folder's filename(), which is empty for a path ending in a separator, so the
    // folder has to be passed without one.
    std::unique_ptr<QVKArchive> archive =
        QVKArchive::initWithPath(destination / (folder.filename().string() + ".tar.gz"));
    if (!archive) {
        return std::nullopt;
    }
    addTopLevelEntries(*archive, folder);
    if (filerToken) {
        archive->addFileToArchive(tokenFile, kTokenFileName);
    }
    std::optional<fs::path> written = archive->closeArchive();
    return written ? std::optional(urlOf(*written)) : std::nullopt;
}

// Top-level entries in listing order, hidden ones included, the token file left for the end. An
// entry whose symbolic links lead out of the folder, or back to the folder itself, is left out.
void QVKAttachmentCollector::addTopLevelEntries(QVKArchive& archive, const fs::path& folder) {
    orvo::Result<orvo::FolderBoundary> boundary = orvo::FolderBoundary::make(folder);
    orvo::Result<std::vector<std::string>> names = orvo::Files::list(folder);
    // Without a boundary or a listing no entry is added, and archiveFolder() still goes on to the
    // token file and to closing the archive.
    if (!boundary || !names) {
        return;
    }
    for (const std::string& name : *names) {
        const fs::path path = folder / name;
        // The token file is skipped even when no token was asked for now, so one left in the
        // folder by an earlier archiving does not slip into this archive. An entry that has gone
        // since the listing is passed over as well.
        if (name == kTokenFileName || !orvo::Files::exists(path)) {
            continue;
        }
        std::error_code ignored;
        // equivalent() follows links, so it catches one that points back at the folder, which lies
        // within the boundary but would pack the folder into itself. An error in that look-up
        // counts as not equivalent.
        if (!boundary->contains(path) || fs::equivalent(path, folder, ignored)) {
            QVK_LOG_WARN("Not following link %@ out of %@", path.string(), folder.string());
        } else if (orvo::Files::isDirectory(path)) {
            archive.addDirectoryToArchive(path, name);
        } else {
            archive.addFileToArchive(path, name);
        }
    }
}

std::string QVKAttachmentCollector::uniqueDateString() {
    // The fixed locale keeps the stamp, which becomes part of folder names, independent of the
    // user's language and region settings. Two calls within the same hundredth of a second give
    // the same text, so uniqueness has to come from the caller.
    orvo::DateFormatter formatter("yyyy-MM-dd-HHmmssSS", "en_US_POSIX",
                                  orvo::Locale::currentTimeZoneIdentifier());
    return formatter.string(orvo::Clock::wall());
}

void QVKAttachmentCollector::removeFile(const orvo::Url& url) {
    const fs::path path = pathOf(url);
    // Nothing at the path is not an error and is not logged, so a second removal does nothing; a
    // dangling link counts as something and is removed.
    if (!namesSomething(path)) {
        return;
    }
    if (orvo::Status removed = orvo::Files::remove(path); !removed.ok()) {
        QVK_LOG_ERROR("Error removing file: %@, %@", url.absoluteString(),
                      localizedDescription(removed.error()));
    }
}

orvo::Url QVKAttachmentCollector::getUniqueDestinationURLforURL(const orvo::Url& url,
                                                                bool alwaysIndex) {
    const fs::path path = pathOf(url);
    if (!alwaysIndex && !namesSomething(path)) {
        return url;
    }
    // Starts from 1 each time, so the lowest free index is taken: with "_01" and "_03" present the
    // result is "_02". The name is found, not reserved, and stays free until the caller creates
    // something there.
    for (int index = 1;; ++index) {
        fs::path candidate = indexedPath(path, index);
        if (!namesSomething(candidate)) {
            return urlOf(candidate);
        }
    }
}

void QVKAttachmentCollector::appendRow(std::int64_t type, std::int64_t state,
                                       std::string displayName) {
    auto row = std::make_shared<QVKAttachment>();
    row->setAttachmentType(type);
    row->setGatherState(state);
    row->setDisplayName(std::move(displayName));
    // Rows go to the end, which addImage() and addVideo() rely on when they take back() as the row
    // they just added.
    attachments_.push_back(std::move(row));
}

void QVKAttachmentCollector::reloadParent() const {
    // lock() keeps the delegate alive for the length of the call; once it is gone, the reload is
    // left out.
    if (std::shared_ptr<QVKAttachmentCollectorDelegate> delegate = delegate_.lock()) {
        delegate->reloadParent();
    }
}
