// QVKAnnouncement: a message of a project to its participants (entity "Announcement"), unread
// until acknowledged. Used on its context's queue only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"

class QVKProject;

class QVKAnnouncement : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Announcement"; }

    std::optional<std::string> title();
    void setTitle(std::optional<std::string> title);
    std::optional<std::string> body();
    void setBody(std::optional<std::string> body);
    std::optional<std::string> type();
    void setType(std::optional<std::string> type);
    std::optional<orvo::Date> createdAt();
    void setCreatedAt(std::optional<orvo::Date> createdAt);
    bool unread();
    void setUnread(bool unread);
    bool softDeleted();
    void setSoftDeleted(bool softDeleted);
    std::shared_ptr<QVKProject> project();
    void setProject(const std::shared_ptr<QVKProject>& project);
};
