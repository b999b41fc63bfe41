// QVKSubmittedInbox: the mailbox (kind 2) of the project's completed responses that do not require
// action (a completed response that requires action is listed in no mailbox). Its count is the
// number of those responses, read or not. See QVKInbox for sorting, errors and threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/mailboxes/QVKFormResponseInbox.h"

class QVKSubmittedInbox : public QVKFormResponseInbox {
public:
    std::int64_t type() const override { return 2; }
    std::string displayText() const override;
    QVKTemplateImage icon() const override { return {"orvo-sent"}; }
    orvo::store::FetchRequest fetchRequesForInboxItemsInProject(
        const std::shared_ptr<QVKProject>& project) override;
};
