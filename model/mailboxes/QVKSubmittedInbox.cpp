/*
 * Supplies the title and the flag-based request for the base class to count and list.
 */
#include "model/mailboxes/QVKSubmittedInbox.h"

#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "platform/core/Bundle.h"

using orvo::store::key;

std::string QVKSubmittedInbox::displayText() const {
    return orvo::Bundle::main()->localizedString("SUBMITTED_INBOX");
}

orvo::store::FetchRequest QVKSubmittedInbox::fetchRequesForInboxItemsInProject(
    const std::shared_ptr<QVKProject>& project) {
    // All three tests must hold; the submission stage is not among them, so QVKOutbox can select
    // the same response.
    return orvo::store::FetchRequest(
        std::string(QVKFormResponse::entityName()),
        key("project") == project && key("completed") == true && key("requiresAction") == false);
}
