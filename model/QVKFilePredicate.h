// QVKFilePredicate: when all its conditions hold for a response's answers, its matchers are the
// files required (entity "FilePredicate"); it may belong to several projects. Used on its
// context's queue only.
#pragma once

#include <memory>
#include <string_view>

#include "model/QVKManagedFeedbackObject.h"

class QVKFilePredicateCondition;
class QVKFileRequirement;
class QVKProject;

class QVKFilePredicate : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "FilePredicate"; }

    bool alwaysRequired();
    void setAlwaysRequired(bool alwaysRequired);
    QVKObjectSet<QVKFilePredicateCondition> conditions();
    void setConditions(const QVKObjectSet<QVKFilePredicateCondition>& conditions);
    QVKObjectSet<QVKFileRequirement> matchers();
    void setMatchers(const QVKObjectSet<QVKFileRequirement>& matchers);
    QVKObjectSet<QVKProject> project();
    void setProject(const QVKObjectSet<QVKProject>& project);
};
