/*
 * Supplies the title and the stage-based request for the base class to count and list.
 */
#include "model/mailboxes/QVKOutbox.h"

#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "platform/core/Bundle.h"

using orvo::store::key;

std::string QVKOutbox::displayText() const {
    return orvo::Bundle::main()->localizedString("OUTBOX_INBOX");
}

orvo::store::FetchRequest QVKOutbox::fetchRequesForInboxItemsInProject(
    const std::shared_ptr<QVKProject>& project) {
    // Neither completed nor requiresAction is tested, so a completed response in stage 3 that
    // requires no action is selected by QVKSubmittedInbox as well.
    return orvo::store::FetchRequest(
        std::string(QVKFormResponse::entityName()),
        key("project") == project && key("localSubmissionStage").in(orvo::Array{1, 2, 3, 4, 5}));
}
