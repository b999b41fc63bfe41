/*
 * Stores a project announcement as keyed attributes, fills them from the portal's JSON, and serves
 * the values a mailbox shows. An import overwrites the texts and flags but treats the creation
 * date with care, because the mailbox sorts by it. The HTML page and the search URL are derived on
 * first demand and kept in plain members behind one mutex, outside the keyed attributes.
 */
#include "model/entities/QVKAnnouncement.h"

#include <utility>

#include "model/entities/QVKAnnouncementTemplate.h"
#include "model/entities/QVKProject.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"
#include "model/support/QVKProgrammingFault.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/MutexLock.h"

std::optional<std::string> QVKAnnouncement::title() {
    return textValue("title");
}

void QVKAnnouncement::setTitle(std::optional<std::string> title) {
    setTextValue("title", std::move(title));
}

std::optional<std::string> QVKAnnouncement::body() {
    return textValue("body");
}

void QVKAnnouncement::setBody(std::optional<std::string> body) {
    setTextValue("body", std::move(body));
}

std::optional<std::string> QVKAnnouncement::type() {
    return textValue("type");
}

void QVKAnnouncement::setType(std::optional<std::string> type) {
    setTextValue("type", std::move(type));
}

std::optional<orvo::Date> QVKAnnouncement::createdAt() {
    return dateValue("createdAt");
}

void QVKAnnouncement::setCreatedAt(std::optional<orvo::Date> createdAt) {
    setDateValue("createdAt", createdAt);
}

bool QVKAnnouncement::unread() {
    return boolValue("unread");
}

void QVKAnnouncement::setUnread(bool unread) {
    setBoolValue("unread", unread);
}

bool QVKAnnouncement::softDeleted() {
    return boolValue("softDeleted");
}

void QVKAnnouncement::setSoftDeleted(bool softDeleted) {
    setBoolValue("softDeleted", softDeleted);
}

std::shared_ptr<QVKProject> QVKAnnouncement::project() {
    return typedObject<QVKProject>("project");
}

void QVKAnnouncement::setProject(const std::shared_ptr<QVKProject>& project) {
    setObject("project", project);
}

void QVKAnnouncement::setPropertiesFromJSONObject(const orvo::Value& object) {
    setTitle(QVKJSONText(object.find("title")));
    setBody(QVKJSONText(object.find("body")));
    setType(QVKJSONText(object.find("type")));
    const orvo::Value* created = QVKJSONValueOrNil(object.find("created_at"));
    if (created != nullptr) {
        // A date that is present replaces the stored one, and one that cannot be parsed clears it.
        setCreatedAt(QVKJSONDateFromString(created));
    } else if (!createdAt()) {
        // Stamped once, when first seen: a later import keeps the date, so the announcement
        // does not move in the mailbox at each refresh.
        setCreatedAt(orvo::Clock::wall());
    }
    const orvo::Value* acknowledged = QVKJSONValueOrNil(object.find("acknowledged?"));
    // Only an explicit flag that reads as false makes it unread: false gives true here, while
    // true, null and a missing key give false.
    setUnread(acknowledged != nullptr && !QVKJSONTruthValue(acknowledged));
    // An announcement found in an import is live again, even if it had been soft-deleted before.
    setSoftDeleted(false);
}

std::optional<std::string> QVKAnnouncement::fullHTMLContent() {
    static const auto& kPage = *new const std::string(QVKAnnouncementTemplate::load());  // immortal
    // The lock covers this read and the later store, but not the rendering between them, so two
    // callers that both miss each build the page and the later store stays.
    std::optional<std::string> cached = cachedFullHTMLContent();
    if (cached && !cached->empty()) {
        return cached;
    }
    const std::optional<std::string> text = body();
    if (!text) {
        return std::nullopt;
    }
    std::string html = QVKAnnouncementTemplate::render(kPage, *text);
    setCachedFullHTMLContent(html);
    return html;
}

std::optional<std::string> QVKAnnouncement::cachedFullHTMLContent() {
    orvo::MutexLock lock(cacheMutex_);
    // The copy is made before the lock is released, so the caller holds no reference into the
    // guarded text.
    return cachedFullHTMLContent_;
}

void QVKAnnouncement::setCachedFullHTMLContent(std::optional<std::string> html) {
    orvo::MutexLock lock(cacheMutex_);
    cachedFullHTMLContent_ = std::move(html);
}

void QVKAnnouncement::markReadWithCompletionHandler(
    const std::function<void(std::optional<orvo::Error>)>&) {
    // The header declares the method [[noreturn]], so this call must not come back; the handler is
    // not called.
    QVKProgrammingFault("Not implemented on Orvo");
}

orvo::Url QVKAnnouncement::searchURL() {
    orvo::MutexLock lock(cacheMutex_);
    // Filled under the lock, so two first callers get the same URL, and later calls return it
    // without asking for objectID() again.
    if (!searchURL_) {
        searchURL_ = searchURLForObjectID(mailboxKind(), objectID());
    }
    return *searchURL_;
}

std::string QVKAnnouncement::itemTitle() {
    const std::optional<std::string> text = title();
    if (text && text->empty()) {
        return itemSubtitle();
    }
    return text.value_or("");
}

std::string QVKAnnouncement::itemSubtitle() {
    return orvo::Bundle::main()->localizedString("ANNOUNCEMENT");
}
