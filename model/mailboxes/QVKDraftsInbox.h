// QVKDraftsInbox: the mailbox (kind 0) of the project's responses that are not completed and still
// in submission stage 0 (a draft in stages 1 to 5 is in the outbox). Its count is the number of
// those responses, read or not. See QVKInbox for sorting, errors and threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/mailboxes/QVKFormResponseInbox.h"

class QVKDraftsInbox : public QVKFormResponseInbox {
public:
    std::int64_t type() const override { return 0; }
    std::string displayText() const override;
    QVKTemplateImage icon() const override { return {"orvo-drafts"}; }
    orvo::store::FetchRequest fetchRequesForInboxItemsInProject(
        const std::shared_ptr<QVKProject>& project) override;
};
