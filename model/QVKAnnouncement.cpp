/*
 * Gives typed access to an announcement's values, which the base class keeps under string keys;
 * the class adds no fields of its own. A getter and its setter must use the same key, since
 * nothing else ties them together. Text and dates are optional, while the two flags come back as
 * plain booleans, so a caller cannot tell a flag that was never set from a stored one.
 */
#include "model/QVKAnnouncement.h"

#include <utility>

#include "model/QVKProject.h"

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

// Writes the flag and nothing else; the project link is not cleared here.
void QVKAnnouncement::setSoftDeleted(bool softDeleted) {
    setBoolValue("softDeleted", softDeleted);
}

std::shared_ptr<QVKProject> QVKAnnouncement::project() {
    return typedObject<QVKProject>("project");
}

void QVKAnnouncement::setProject(const std::shared_ptr<QVKProject>& project) {
    setObject("project", project);
}
