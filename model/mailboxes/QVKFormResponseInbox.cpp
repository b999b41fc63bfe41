/*
 * Asks the subclass for a new request on each call and hands it to the base's counting or listing
 * helper, which absorbs store errors.
 */
#include "model/mailboxes/QVKFormResponseInbox.h"

std::uint64_t QVKFormResponseInbox::unreadCountForProject(
    const std::shared_ptr<QVKProject>& project) {
    return countInProject(project, fetchRequesForInboxItemsInProject(project));
}

QVKMailboxItems QVKFormResponseInbox::inboxItemsForProject(
    const std::shared_ptr<QVKProject>& project,
    const std::vector<orvo::store::SortDescriptor>& sortDescriptors) {
    return itemsInProject(project, fetchRequesForInboxItemsInProject(project), sortDescriptors);
}
