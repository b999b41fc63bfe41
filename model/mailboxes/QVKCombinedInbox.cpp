/*
 * Counts and lists two kinds of entries for one project: announcements fetched from the store and
 * survey forms wrapped in QVKSurvey objects. Both methods first need the project's store context
 * and give 0 or an empty list without one.
 */
#include "model/mailboxes/QVKCombinedInbox.h"

#include <optional>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKSurvey.h"
#include "platform/core/Bundle.h"
#include "platform/store/ObjectContext.h"

using orvo::store::countOf;
using orvo::store::FetchRequest;
using orvo::store::key;

std::string QVKCombinedInbox::displayText() const {
    return orvo::Bundle::main()->localizedString("COMBINED_INBOX");
}

std::uint64_t QVKCombinedInbox::unreadCountForProject(const std::shared_ptr<QVKProject>& project) {
    const auto shared = contextOfProject(project);
    if (!shared) {
        return 0;
    }
    // This reference borrows from shared, which must stay in scope through both counts.
    orvo::store::ObjectContext& context = *shared;
    const orvo::Result<std::size_t> unreadAnnouncements =
        context.count(FetchRequest(std::string(QVKAnnouncement::entityName()),
                                   key("project") == project && key("unread") == true));
    // Any response, even an unfinished draft, takes a form out of this count.
    const orvo::Result<std::size_t> untakenSurveys = context.count(FetchRequest(
        std::string(QVKBugForm::entityName()),
        key("project") == project && key("role") == 1 && countOf("formResponses") == 0));
    // A failed first count also voids the second.
    if (!unreadAnnouncements.ok()) {
        return 0;
    }
    // With 3 unread announcements and 2 untaken surveys this gives 5, or 3 if the survey count
    // failed.
    return *unreadAnnouncements + untakenSurveys.valueOr(0);
}

QVKMailboxItems QVKCombinedInbox::inboxItemsForProject(
    const std::shared_ptr<QVKProject>& project,
    const std::vector<orvo::store::SortDescriptor>& sortDescriptors) {
    if (!contextOfProject(project)) {
        return {};
    }
    QVKMailboxItems items = itemsInProject(
        project,
        FetchRequest(std::string(QVKAnnouncement::entityName()), key("project") == project),
        sortDescriptors);
    // The wrappers are made anew on each call, so callers cannot match items between calls by
    // pointer. They are sorted before being appended, since sorting the joined list would mix them
    // with the announcements.
    QVKMailboxItems surveys;
    for (const auto& form : project->surveys()) {
        surveys.push_back(std::make_shared<QVKSurvey>(form));
    }
    sortItems(surveys, sortDescriptors);
    items.insert(items.end(), surveys.begin(), surveys.end());
    return items;
}
