// QVKAnnouncement: a message of a project to its participants (entity "Announcement"), listed in
// the project's combined inbox and unread until the portal has recorded its acknowledgement.
//
// setPropertiesFromJSONObject() reads "title", "body", "type", "created_at" (absent: the time of
// the import; unparsable: no date) and "acknowledged?" (absent or null counts as acknowledged),
// and clears `softDeleted`. Every import rewrites `unread` from the portal's flag.
//
// fullHTMLContent() wraps the body in the app's page (QVKAnnouncementTemplate, loaded once per
// process) and keeps the result in `cachedFullHTMLContent`, whose reads and writes are atomic;
// searchURL() is made once per object. Everything else is used on its context's queue only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/mailboxes/QVKDetailMailboxContent.h"
#include "platform/core/Date.h"
#include "platform/core/Error.h"
#include "platform/core/Url.h"
#include "platform/dispatch/Mutex.h"

class QVKBugForm;
class QVKFormResponse;
class QVKProject;

class QVKAnnouncement : public QVKManagedFeedbackObject, public QVKDetailMailboxContent {
public:
    static std::string_view entityName() { return "Announcement"; }

    std::optional<std::string> title();
    void setTitle(std::optional<std::string> title);
    std::optional<std::string> body();
    void setBody(std::optional<std::string> body);
    std::optional<std::string> type();
    void setType(std::optional<std::string> type);
    std::optional<orvo::Date> createdAt();
    void setCreatedAt(std::optional<orvo::Date> createdAt);
    bool unread() override;
    void setUnread(bool unread);
    bool softDeleted();
    void setSoftDeleted(bool softDeleted);
    std::shared_ptr<QVKProject> project() override;
    void setProject(const std::shared_ptr<QVKProject>& project);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;

    // The body inside the app's page (a body that is a page of its own stays as it is); nothing
    // without a body. A non-empty cache is given as it is; an empty one is built again.
    std::optional<std::string> fullHTMLContent();
    std::optional<std::string> cachedFullHTMLContent();
    void setCachedFullHTMLContent(std::optional<std::string> html);

    // Announcements are marked read through the data manager, which acknowledges them on the
    // portal first; calling this is a programming fault ("Not implemented on Orvo").
    [[noreturn]] void markReadWithCompletionHandler(
        const std::function<void(std::optional<orvo::Error>)>& completion);

    // Mailbox values.
    std::int64_t ID() override { return remoteID(); }
    std::optional<orvo::Date> mailboxSortDate() override { return createdAt(); }
    std::string mailboxKind() override { return "Announcement"; }
    bool shouldAppearInInbox() override { return true; }
    bool shouldAppearInDrafts() override { return false; }
    bool shouldAppearInSent() override { return false; }
    std::string searchText() override { return ""; }
    // "qvkobj://Announcement/p<row>", made on the first call.
    orvo::Url searchURL() override;
    // The title; the localised "ANNOUNCEMENT" for an empty title; empty without a title.
    std::string itemTitle() override;
    std::string itemSubtitle() override;
    // The body as stored (not the page).
    std::optional<std::string> htmlToRender() override { return body(); }
    std::shared_ptr<QVKBugForm> detailItemBugForm() override { return nullptr; }
    std::shared_ptr<QVKFormResponse> detailItemFormResponse() override { return nullptr; }

private:
    orvo::Mutex cacheMutex_;
    std::optional<std::string> cachedFullHTMLContent_ ORVO_GUARDED_BY(cacheMutex_);
    std::optional<orvo::Url> searchURL_ ORVO_GUARDED_BY(cacheMutex_);
};
