// QVKOutbox: the mailbox (kind 3) of the project's responses in submission stages 1 to 5, completed
// or not. Its count is the number of those responses, read or not. See QVKInbox for sorting, errors
// and threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/mailboxes/QVKFormResponseInbox.h"

class QVKOutbox : public QVKFormResponseInbox {
public:
    std::int64_t type() const override { return 3; }
    std::string displayText() const override;
    QVKTemplateImage icon() const override { return {"orvo-outbox"}; }
    orvo::store::FetchRequest fetchRequesForInboxItemsInProject(
        const std::shared_ptr<QVKProject>& project) override;
};
