// QVKMailboxContent: what every item a mailbox lists answers (a form response, an announcement,
// a survey), so that the mailboxes, their lists and the detail pane treat all items alike.
//
// All members are read-only values of the item: its portal identifier, the date the lists sort
// by, its project, its kind ("FormResponse", "Announcement", "Survey", "SurveyResponse"), the
// mailboxes it belongs in, the text searched, whether it shows as unread, an address naming it
// (scheme "qvkobj", host the kind, path "/" and the last path component of the stored object's
// identifier URI; searchURLForObjectID() makes it) and the two lines of its row.
//
// Items that are store objects are read on their context's queue, like every other use of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Date.h"
#include "platform/core/Url.h"
#include "platform/store/ObjectID.h"

class QVKProject;

class QVKMailboxContent {
public:
    virtual ~QVKMailboxContent() = default;

    virtual std::int64_t ID() = 0;
    virtual std::optional<orvo::Date> mailboxSortDate() = 0;
    virtual std::shared_ptr<QVKProject> project() = 0;
    virtual std::string mailboxKind() = 0;
    virtual bool shouldAppearInInbox() = 0;
    virtual bool shouldAppearInDrafts() = 0;
    virtual bool shouldAppearInSent() = 0;
    virtual std::string searchText() = 0;
    virtual bool unread() = 0;
    virtual orvo::Url searchURL() = 0;
    virtual std::string itemTitle() = 0;
    virtual std::string itemSubtitle() = 0;

    // "qvkobj://<kind>/<last path component of the identifier's URI>".
    static orvo::Url searchURLForObjectID(std::string_view mailboxKind,
                                          const orvo::store::ObjectID& objectID);

protected:
    QVKMailboxContent() = default;
    QVKMailboxContent(const QVKMailboxContent&) = default;
    QVKMailboxContent& operator=(const QVKMailboxContent&) = default;
};
