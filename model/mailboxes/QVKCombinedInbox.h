// QVKCombinedInbox: the mailbox (kind 1) of a project's announcements and surveys. Its count is
// the number of unread announcements plus the survey forms nobody has responded to; its items are
// all the project's announcements, sorted, followed by one QVKSurvey per survey form, sorted the
// same way (the two groups are never mixed). See QVKInbox for sorting, errors and threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/mailboxes/QVKInbox.h"

class QVKCombinedInbox : public QVKInbox {
public:
    std::int64_t type() const override { return 1; }
    std::string displayText() const override;
    QVKTemplateImage icon() const override { return {"orvo-inbox"}; }
    // 0 when the announcements' count fails; without the surveys when only theirs fails.
    std::uint64_t unreadCountForProject(const std::shared_ptr<QVKProject>& project) override;
    QVKMailboxItems inboxItemsForProject(
        const std::shared_ptr<QVKProject>& project,
        const std::vector<orvo::store::SortDescriptor>& sortDescriptors) override;
};
