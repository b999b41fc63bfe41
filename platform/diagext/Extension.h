// orvo::diagext::Extension: the host's handle on one installed diagnostic extension.
//
// An extension is described by an information file (JSON, "<name>.extinfo") with the keys
// "identifier" (text), "extensionPoint" (the text kDiagnosticExtensionPoint), "module" (the
// path of the loadable module, relative to the information file's folder unless absolute) and,
// optionally, "container" (the identifier of the app whose data container the extension runs
// in; without it the extension has a container of its own, see Sandbox.h).
//
// Extensions run in processes of their own, never in the host: every request starts the runner
// program (RunnerLauncher.h), which opens the module with dlopen, calls its entry function
// (ExtensionEntry.h), asks the provider and hands its items back. loadExtendedInformation() has a
// runner load the module and make the provider once, and keeps the outcome.
//
// requestAttachments() asks the provider for attachments with a parameter dictionary. Requests
// to one extension run one at a time on the extension's own serial queue. A runner that has not
// answered within answerTimeout() (measured on orvo::Clock), or that crashes, answers with no
// item, as does an extension whose module cannot be loaded. The handler runs on the service
// queue given at creation (ExtensionManager::serviceQueue()) with the provider's items, in the
// provider's order; once it returns, the files of items marked deleteOnAttach are removed (only
// regular files under the device root: never a folder, a link or a file outside the device).
//
// Ownership: held by std::shared_ptr (the manager and whoever asked for it); a request keeps its
// extension alive until its handler has run. Threads: every member may be called from any
// thread. Errors: loadExtendedInformation() returns an Error in kDiagnosticExtensionErrorDomain
// (codes below, dlerror()'s text in the LocalizedDescription); the first outcome is kept.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/diagext/AttachmentItem.h"
#include "platform/diagext/RunnerProtocol.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/Queue.h"

namespace orvo::diagext {

inline constexpr const char* kDiagnosticExtensionErrorDomain = "DiagnosticExtensionErrorDomain";
inline constexpr const char* kDiagnosticExtensionPoint = "orvo.diagnostic-extension";

enum DiagnosticExtensionError : std::int64_t {
    kInformationFileUnreadable = 1,  // missing, not JSON, or lacking a key
    kNotADiagnosticExtension = 2,    // another extension point
    kModuleNotLoaded = 3,            // dlopen failed
    kEntryFunctionMissing = 4,
    kProviderNotMade = 5,  // the entry function returned null
    kRunnerNotStarted = 6,
    kNoAnswer = 7,  // the runner crashed, did not answer in time or answered garbage
};

class Extension : public std::enable_shared_from_this<Extension> {
public:
    using Handler = std::function<void(std::vector<AttachmentItem> items)>;

    // An error when the file does not describe a diagnostic extension.
    static Result<std::shared_ptr<Extension>> fromInformationFile(
        const std::filesystem::path& file, std::shared_ptr<Queue> serviceQueue);

    Extension(const Extension&) = delete;
    Extension& operator=(const Extension&) = delete;

    const std::string& identifier() const { return identifier_; }
    const std::filesystem::path& modulePath() const { return modulePath_; }
    // The folder the extension runs in (Sandbox.h), under the device root as it is now.
    std::string containerPath() const;

    // How long a runner may take to answer, for every extension of the process; 60 seconds
    // unless set.
    static Clock::Duration answerTimeout();
    static void setAnswerTimeout(Clock::Duration timeout);

    Status loadExtendedInformation();
    void requestAttachments(Dictionary parameters, Handler handler);

private:
    Extension(std::string identifier, std::filesystem::path modulePath,
              std::string containerApplication, std::shared_ptr<Queue> serviceQueue);

    Result<runner::Answer> runRunner(bool check, const Dictionary& parameters) const;
    Status loadProvider() const;
    std::vector<AttachmentItem> answer(const Dictionary& parameters);

    const std::string identifier_;
    const std::filesystem::path modulePath_;
    const std::string containerApplication_;  // empty: a container of its own
    const std::shared_ptr<Queue> serviceQueue_;
    const std::shared_ptr<Queue> providerQueue_;

    Mutex loadMutex_;
    bool loadTried_ ORVO_GUARDED_BY(loadMutex_) = false;
    Status loaded_ ORVO_GUARDED_BY(loadMutex_);
};

}  // namespace orvo::diagext
