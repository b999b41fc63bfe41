// QVKUser: the signed-in participant (entity "User"); its remoteID is the participant identifier
// the portal login returns. Written at login by entity name, so the class keeps the base's empty
// entityName. Used on its context's queue only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/entities/QVKManagedFeedbackObject.h"

class QVKProject;

class QVKUser : public QVKManagedFeedbackObject {
public:
    std::optional<std::string> username();
    void setUsername(std::optional<std::string> username);
    QVKObjectSet<QVKProject> projects();
    void setProjects(const QVKObjectSet<QVKProject>& projects);
};
