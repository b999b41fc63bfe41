/*
 * Runs a request in the project's own context and, for a list, filters and sorts the result in
 * memory. Counting and listing both start at contextOfProject(), and a project without a context
 * ends there as 0 or an empty list. itemsInProject() then fetches, keeps the objects that are
 * mailbox content and passes them to sortItems(), whose comparison reads each key through
 * itemValue() and orders the values with compareValues().
 */
#include "model/mailboxes/QVKInbox.h"

#include <algorithm>
#include <string_view>

#include "model/entities/QVKProject.h"
#include "model/support/QVKLog.h"
#include "model/support/QVKProgrammingFault.h"
#include "platform/core/Error.h"
#include "platform/core/Value.h"
#include "platform/store/ObjectContext.h"

namespace {

// Sort descriptors reach an item only through these names, so a new sortable value needs its own
// branch here.
orvo::Value itemValue(QVKMailboxContent& item, std::string_view key) {
    if (key == "mailboxSortDate") {
        const auto date = item.mailboxSortDate();
        return date ? orvo::Value(*date) : orvo::Value();
    }
    if (key == "ID") {
        return orvo::Value(item.ID());
    }
    if (key == "mailboxKind") {
        return orvo::Value(item.mailboxKind());
    }
    if (key == "itemTitle") {
        return orvo::Value(item.itemTitle());
    }
    if (key == "itemSubtitle") {
        return orvo::Value(item.itemSubtitle());
    }
    if (key == "searchText") {
        return orvo::Value(item.searchText());
    }
    if (key == "unread") {
        return orvo::Value(item.unread());
    }
    if (key == "shouldAppearInInbox") {
        return orvo::Value(item.shouldAppearInInbox());
    }
    if (key == "shouldAppearInDrafts") {
        return orvo::Value(item.shouldAppearInDrafts());
    }
    if (key == "shouldAppearInSent") {
        return orvo::Value(item.shouldAppearInSent());
    }
    // No value is returned after this call, so it must never come back to this function.
    QVKProgrammingFault("mailbox items cannot be sorted by " + std::string(key));
}

// None first, then numbers (truth values and dates among them), then texts by their bytes.
int compareValues(const orvo::Value& a, const orvo::Value& b) {
    // An item without a sort date gets rank 0 and a dated one rank 1, so the undated item comes
    // first in ascending order and last in descending order.
    const auto rank = [](const orvo::Value& value) {
        return value.isNull() ? 0 : value.isText() ? 2 : 1;
    };
    if (rank(a) != rank(b)) {
        return rank(a) < rank(b) ? -1 : 1;
    }
    if (a.isText()) {
        // The ranks are equal here, so b is a text too and its pointer can be dereferenced.
        return a.text()->compare(*b.text());
    }
    // Two nulls also get this far; both yield the same number and therefore tie.
    const auto number = [](const orvo::Value& value) {
        const orvo::Date* date = value.date();
        return date != nullptr ? date->secondsSince1970() : value.asReal().value_or(0);
    };
    const double x = number(a);
    const double y = number(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

std::uint64_t QVKInbox::unreadCountForProject(const std::shared_ptr<QVKProject>&) {
    return 0;
}

QVKMailboxItems QVKInbox::inboxItemsForProject(const std::shared_ptr<QVKProject>&,
                                               const std::vector<orvo::store::SortDescriptor>&) {
    return {};
}

std::shared_ptr<orvo::store::ObjectContext> QVKInbox::contextOfProject(
    const std::shared_ptr<QVKProject>& project) {
    auto context = project ? project->context() : nullptr;
    if (!context) {
        QVK_LOG_ERROR("Mailbox of a project that is no longer in the store");
    }
    return context;
}

std::uint64_t QVKInbox::countInProject(const std::shared_ptr<QVKProject>& project,
                                       const orvo::store::FetchRequest& request) {
    const auto context = contextOfProject(project);
    return context ? context->count(request).valueOr(0) : 0;
}

QVKMailboxItems QVKInbox::itemsInProject(
    const std::shared_ptr<QVKProject>& project, const orvo::store::FetchRequest& request,
    const std::vector<orvo::store::SortDescriptor>& sortDescriptors) {
    const auto context = contextOfProject(project);
    if (!context) {
        return {};
    }
    const auto objects = context->fetch(request);
    if (!objects.ok()) {
        QVK_LOG_ERROR("Fetch request error %@", objects.error());
        return {};
    }
    QVKMailboxItems items;
    for (const auto& object : *objects) {
        // An object that is not mailbox content is dropped from the list, although
        // countInProject() would still count it. The cast also keeps null pointers out, which the
        // sort relies on when it dereferences items.
        if (auto item = std::dynamic_pointer_cast<QVKMailboxContent>(object)) {
            items.push_back(std::move(item));
        }
    }
    sortItems(items, sortDescriptors);
    return items;
}

void QVKInbox::sortItems(QVKMailboxItems& items,
                         const std::vector<orvo::store::SortDescriptor>& sortDescriptors) {
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        // A later descriptor is consulted only when all earlier ones tie. An unknown key path
        // therefore goes unnoticed until a comparison reaches it, and with fewer than two items
        // none does.
        for (const auto& descriptor : sortDescriptors) {
            const int order =
                compareValues(itemValue(*a, descriptor.keyPath), itemValue(*b, descriptor.keyPath));
            if (order != 0) {
                return descriptor.ascending ? order < 0 : order > 0;
            }
        }
        // Items equal under every descriptor, or sorted with no descriptors, must compare as not
        // less in both directions; stable_sort then leaves them in fetched order.
        return false;
    });
}
