/*
 * Narrows the inherited response mailbox to one project's drafts through a fetch request that is
 * only built here. All three conditions must hold, so an uncompleted response at stage 2 is left
 * out.
 */
#include "model/mailboxes/QVKDraftsInbox.h"

#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "platform/core/Bundle.h"

using orvo::store::key;

std::string QVKDraftsInbox::displayText() const {
    return orvo::Bundle::main()->localizedString("DRAFTS_INBOX");
}

orvo::store::FetchRequest QVKDraftsInbox::fetchRequesForInboxItemsInProject(
    const std::shared_ptr<QVKProject>& project) {
    return orvo::store::FetchRequest(
        std::string(QVKFormResponse::entityName()),
        key("project") == project && key("completed") == false && key("localSubmissionStage") == 0);
}
