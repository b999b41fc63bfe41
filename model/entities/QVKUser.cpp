/*
 * Keeps the participant's name and project set in the base class's keyed values; getter and setter
 * must share one key.
 */
#include "model/entities/QVKUser.h"

#include <utility>

#include "model/entities/QVKProject.h"

std::optional<std::string> QVKUser::username() {
    return textValue("username");
}

void QVKUser::setUsername(std::optional<std::string> username) {
    setTextValue("username", std::move(username));
}

QVKObjectSet<QVKProject> QVKUser::projects() {
    return typedObjects<QVKProject>("projects");
}

void QVKUser::setProjects(const QVKObjectSet<QVKProject>& projects) {
    setTypedObjects("projects", projects);
}
