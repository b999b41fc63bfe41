/*
 * Turns an information file into a handle on an extension and answers attachment requests by
 * launching runner processes. A request starts on the extension's provider queue, where answer()
 * first makes sure that a check run has succeeded, then launches a run with the parameters and
 * rebuilds the items from its answer. The items then pass to the service queue, where the handler
 * runs and the marked files are removed. Callers share the outcome of the check run, guarded by
 * loadMutex_, and the whole process shares one answer time-out.
 */
#include "platform/diagext/Extension.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/diagext/RunnerLauncher.h"
#include "platform/diagext/Sandbox.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::diagext {
namespace {

Error extensionError(DiagnosticExtensionError code, std::string description) {
    return Error{kDiagnosticExtensionErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

// A missing key and a value that is not text both give an empty string, so callers need to test
// only for that.
std::string textFor(const Value& information, std::string_view key) {
    const Value* value = information.find(key);
    return value && value->text() ? *value->text() : std::string();
}

// JSON that parses but is not an object, such as an array, is refused here, so callers can look up
// keys in the result directly.
Result<Value> readJson(const std::filesystem::path& file) {
    Result<Data> bytes = Files::read(file);
    if (!bytes) {
        return extensionError(kInformationFileUnreadable,
                              "read " + file.string() + ": " + bytes.error().description());
    }
    Result<Value> json =
        Json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!json || !json->isDictionary()) {
        return extensionError(kInformationFileUnreadable, file.string() + " is not a JSON object");
    }
    return json;
}

// Read again for each run, so a new value applies from the next launch on.
std::atomic<std::int64_t> gAnswerTimeoutNanoseconds{60'000'000'000};

// An extension's answer is outside input: only a regular file under the device root is removed
// for it, never a folder, a link or anything of the user's outside the device.
void removeAttachedFile(const std::filesystem::path& path) {
    std::error_code failed;
    const std::filesystem::path root =
        std::filesystem::weakly_canonical(DeviceRoot::root(), failed);
    // Only the parent folder is resolved. Resolving the whole path would follow a link in its last
    // component, and lstat() below could no longer tell that it was one.
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(path.parent_path(), failed);
    struct stat status {};
    if (failed || !path.is_absolute() || path.filename().empty() ||
        ::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    // The comparison goes by whole path components. With the root /dev1, the folder /dev1/tmp uses
    // up the root and passes, while /dev10/tmp differs at the second component and its file stays.
    auto [rootEnd, folderAt] =
        std::mismatch(root.begin(), root.end(), folder.begin(), folder.end());
    if (rootEnd == root.end()) {
        ::unlink((folder / path.filename()).c_str());
    }
}

}  // namespace

Clock::Duration Extension::answerTimeout() {
    return Clock::Duration(gAnswerTimeoutNanoseconds.load());
}

void Extension::setAnswerTimeout(Clock::Duration timeout) {
    gAnswerTimeoutNanoseconds.store(timeout.count());
}

// The queue's label reads the member identifier_, because the parameter has been moved from by
// then. This relies on identifier_ being declared before providerQueue_.
Extension::Extension(std::string identifier, std::filesystem::path modulePath,
                     std::string containerApplication, std::shared_ptr<Queue> serviceQueue)
    : identifier_(std::move(identifier)),
      modulePath_(std::move(modulePath)),
      containerApplication_(std::move(containerApplication)),
      serviceQueue_(std::move(serviceQueue)),
      providerQueue_(Queue::makeSerial("orvo.diagext.provider." + identifier_)) {}

Result<std::shared_ptr<Extension>> Extension::fromInformationFile(
    const std::filesystem::path& file, std::shared_ptr<Queue> serviceQueue) {
    Result<Value> information = readJson(file);
    if (!information) {
        return information.error();
    }
    std::string identifier = textFor(*information, "identifier");
    std::string module = textFor(*information, "module");
    if (identifier.empty() || module.empty()) {
        return extensionError(kInformationFileUnreadable,
                              file.string() + " lacks \"identifier\" or \"module\"");
    }
    // A file without the key gives empty text and ends here too.
    if (textFor(*information, "extensionPoint") != kDiagnosticExtensionPoint) {
        return extensionError(kNotADiagnosticExtension,
                              file.string() + " is not a diagnostic extension");
    }
    std::filesystem::path modulePath = file.parent_path() / module;  // absolute stays absolute
    std::string container = textFor(*information, "container");
    return std::shared_ptr<Extension>(new Extension(std::move(identifier), std::move(modulePath),
                                                    std::move(container), std::move(serviceQueue)));
}

// The lock is held while the runner works, so callers arriving meanwhile wait and then get the
// same outcome. A failure is kept like a success: this object does not try the module again.
Status Extension::loadExtendedInformation() {
    MutexLock guard(loadMutex_);
    if (!loadTried_) {
        loadTried_ = true;
        loaded_ = loadProvider();
    }
    return loaded_;
}

std::string Extension::containerPath() const {
    return Sandbox::containerFor(identifier_, containerApplication_);
}

// Failures come back in two ways, and callers check both: as the Result's own error when there is
// no answer, or as errorCode inside an answer.
Result<runner::Answer> Extension::runRunner(bool check, const Dictionary& parameters) const {
    const std::string container = containerPath();
    if (Status made = Sandbox::prepareContainer(container); !made) {
        return extensionError(kRunnerNotStarted,
                              "container " + container + ": " + made.error().description());
    }
    return RunnerLauncher::run({modulePath_, check, parameters, container, answerTimeout()});
}

Status Extension::loadProvider() const {
    Result<runner::Answer> checked = runRunner(true, {});
    if (!checked) {
        return checked.error();
    }
    if (checked.value().errorCode) {
        // The runner's code arrives as a number and is cast unchanged, so both sides must agree on
        // the values of DiagnosticExtensionError.
        return extensionError(static_cast<DiagnosticExtensionError>(*checked.value().errorCode),
                              checked.value().errorDescription);
    }
    return Status::success();
}

// Blocks until the runner is done, which is why it is called on the provider queue. The first
// request on a fresh extension takes two runs, the check and the real one; later requests take
// one. Each failure ends in an empty list, so the handler cannot tell it from a provider with
// nothing to attach.
std::vector<AttachmentItem> Extension::answer(const Dictionary& parameters) {
    if (!loadExtendedInformation().ok()) {
        return {};
    }
    Result<runner::Answer> answered = runRunner(false, parameters);
    std::vector<AttachmentItem> items;
    if (!answered || answered.value().errorCode) {
        return items;
    }
    for (const runner::WireItem& wire : answered.value().items) {
        std::optional<Date> modified;
        if (wire.modified) {
            modified = Date(*wire.modified);
        }
        AttachmentItem item = AttachmentItem::withPathAndDate(wire.path, modified);
        item.setDeleteOnAttach(wire.deleteOnAttach);
        items.push_back(std::move(item));
    }
    return items;
}

void Extension::requestAttachments(Dictionary parameters, Handler handler) {
    providerQueue_->async([self = shared_from_this(), parameters = std::move(parameters),
                           handler = std::move(handler)]() mutable {
        std::vector<AttachmentItem> items = self->answer(parameters);
        self->serviceQueue_->async([items = std::move(items), handler = std::move(handler)] {
            if (handler) {
                // The handler gets a copy of the list, so the loop below still has the items. It
                // must finish with the marked files before it returns, as they are removed right
                // after. They are removed even when the handler is empty.
                handler(items);
            }
            for (const AttachmentItem& item : items) {
                if (item.deleteOnAttach()) {
                    removeAttachedFile(item.path());
                }
            }
        });
    });
}

}  // namespace orvo::diagext
