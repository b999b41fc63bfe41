// QVKSubmittedInbox: the mailbox (kind 2) of the project's completed responses that do not require
// action (a completed response that requires action is listed in no mailbox). Its count is the
// number of those responses, read or not. See QVKInbox for sorting, errors and threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/QVKInbox.h"

class QVKSubmittedInbox : public QVKInbox {
public:
    std::int64_t type() const override { return 2; }
    std::string displayText() const override;
    QVKTemplateImage icon() const override { return {"orvo-sent"}; }
    std::uint64_t unreadCountForProject(const std::shared_ptr<QVKProject>& project) override;
    QVKMailboxItems inboxItemsForProject(
        const std::shared_ptr<QVKProject>& project,
        const std::vector<orvo::store::SortDescriptor>& sortDescriptors) override;

    // A fresh request for the mailbox's form responses of the project.
    orvo::store::FetchRequest fetchRequesForInboxItemsInProject(
        const std::shared_ptr<QVKProject>& project);
};
