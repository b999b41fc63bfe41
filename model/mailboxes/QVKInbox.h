// QVKInbox: a mailbox kind of the project list: its number, title, icon, how many items it holds
// for a project and which items those are. This base is the empty mailbox (kind 0, no title,
// the drafts icon, no items); QVKDraftsInbox, QVKCombinedInbox, QVKSubmittedInbox and QVKOutbox
// override every operation.
//
// Items are sorted in memory by sort descriptors whose key paths name the item values of
// QVKMailboxContent ("mailboxSortDate", "ID", "mailboxKind", "itemTitle", "itemSubtitle",
// "searchText", "unread", "shouldAppearInInbox", "shouldAppearInDrafts", "shouldAppearInSent");
// values order as the store orders them (none first, then truth values and numbers, dates among
// them, then texts by their bytes), and items that tie keep their order. Another key path is a
// programming fault.
//
// Store errors never reach the caller: a failed count gives 0, a failed item fetch the empty list
// with the error line "Fetch request error %@". Mailboxes hold no state; they run on the queue of
// the project's context (the main queue for the screens).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/entities/QVKTemplateImage.h"
#include "model/mailboxes/QVKMailboxContent.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SortDescriptor.h"

class QVKProject;

using QVKMailboxItems = std::vector<std::shared_ptr<QVKMailboxContent>>;

class QVKInbox {
public:
    QVKInbox() = default;
    virtual ~QVKInbox() = default;

    virtual std::int64_t type() const { return type_; }
    // The localised title.
    virtual std::string displayText() const { return ""; }
    virtual QVKTemplateImage icon() const { return {"orvo-drafts"}; }
    virtual std::uint64_t unreadCountForProject(const std::shared_ptr<QVKProject>& project);
    virtual QVKMailboxItems inboxItemsForProject(
        const std::shared_ptr<QVKProject>& project,
        const std::vector<orvo::store::SortDescriptor>& sortDescriptors);

protected:
    // The count of the request in the project's context; 0 when it fails.
    // The project's context; null (and logged) for a project that has left its context, as a
    // delete merged from another context does, for which a mailbox shows nothing.
    static std::shared_ptr<orvo::store::ObjectContext> contextOfProject(
        const std::shared_ptr<QVKProject>& project);
    static std::uint64_t countInProject(const std::shared_ptr<QVKProject>& project,
                                        const orvo::store::FetchRequest& request);
    // The request's objects in the project's context, sorted; empty (logged) when it fails.
    static QVKMailboxItems itemsInProject(
        const std::shared_ptr<QVKProject>& project, const orvo::store::FetchRequest& request,
        const std::vector<orvo::store::SortDescriptor>& sortDescriptors);
    static void sortItems(QVKMailboxItems& items,
                          const std::vector<orvo::store::SortDescriptor>& sortDescriptors);

private:
    std::int64_t type_ = 0;
};
