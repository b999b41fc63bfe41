// QVKFormResponseInbox: the base of the mailboxes that list a project's form responses (drafts,
// outbox, submitted). Each subclass gives the request that selects its responses; the count and
// the listed items both come from it. See QVKInbox for sorting, errors and threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/mailboxes/QVKInbox.h"
#include "platform/store/FetchRequest.h"

class QVKFormResponseInbox : public QVKInbox {
public:
    std::uint64_t unreadCountForProject(const std::shared_ptr<QVKProject>& project) override;
    QVKMailboxItems inboxItemsForProject(
        const std::shared_ptr<QVKProject>& project,
        const std::vector<orvo::store::SortDescriptor>& sortDescriptors) override;

    // A fresh request for the mailbox's form responses of the project.
    virtual orvo::store::FetchRequest fetchRequesForInboxItemsInProject(
        const std::shared_ptr<QVKProject>& project) = 0;
};
