// orvo::diagext::Provider: the base class of a diagnostic extension's provider, the object that
// answers a host's requests for attachments.
//
// An extension is a loadable module that defines one subclass and exports its entry function
// with ORVO_DIAGNOSTIC_EXTENSION (ExtensionEntry.h). The service makes one provider per loaded
// extension and keeps it for the life of the process.
//
// A provider lives in the runner's process (RunnerLauncher.h), one request per process, in the
// extension's container: what it changes in its environment stays there.
//
// Threads: the runner calls a provider's members one at a time, on one thread, so a provider
// needs no lock of its own. The host is not blocked meanwhile; a provider that takes longer than
// the service's time-out (Extension::answerTimeout()) is ended and its request answered with no
// item.
//
// Errors: a provider reports nothing; what it cannot find it leaves out of its answer. Members
// must not throw.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/RegularExpression.h"
#include "platform/core/Value.h"
#include "platform/diagext/AttachmentItem.h"

namespace orvo::diagext {

class Provider {
public:
    Provider() = default;
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    virtual ~Provider() = default;

    // The answer to one request; the base answers with attachmentList().
    virtual std::vector<AttachmentItem> attachments(const Dictionary& parameters);
    // The provider's own listing of what it can attach; the base lists nothing.
    virtual std::vector<AttachmentItem> attachmentList();
    virtual bool isLoggingEnabled() const { return false; }

    bool loggingConsent() const { return loggingConsent_; }
    void setLoggingConsent(bool consent) { loggingConsent_ = consent; }
    bool allowUserAttachmentSelection() const { return allowUserAttachmentSelection_; }
    void setAllowUserAttachmentSelection(bool allow) { allowUserAttachmentSelection_ = allow; }
    bool canGenerateNewAttachment() const { return canGenerateNewAttachment_; }
    void setCanGenerateNewAttachment(bool can) { canGenerateNewAttachment_ = can; }

    // The device's host name (gethostname), empty when it cannot be read.
    static std::string hostName();
    // One item per regular file directly inside `folder` whose name contains a match of
    // `matching` and, when `excluding` is given, none of `excluding`; in name order. Symbolic
    // links are never listed (they could lead anywhere outside the folder). A folder that cannot
    // be listed gives no item.
    static std::vector<AttachmentItem> filesInDirectory(const std::filesystem::path& folder,
                                                        const RegularExpression& matching,
                                                        const RegularExpression* excluding);

private:
    bool loggingConsent_ = false;
    bool allowUserAttachmentSelection_ = false;
    bool canGenerateNewAttachment_ = false;
};

}  // namespace orvo::diagext
