// QVKFilePredicate: when all its conditions hold for a response's answers, its matchers are the
// files required (entity "FilePredicate"); it may belong to several projects.
//
// setPropertiesFromJSONObject() reads the portal's file predicate object: "is_always_required",
// "file_predicate_conditions" (condition objects) and "file_predicate_file_matchers" (elements
// whose "file_matcher" member is a file requirement object); an absent list empties its
// relationship.
//
// satisfiedBy(): conditions on different roles must all hold, several conditions on one role
// are alternatives; a role holds when some text value of the response's answer to the bug
// form's question of that role equals a condition value exactly. A predicate without conditions
// is satisfied by every response; one with a condition on a role the form has no question for,
// or with a condition without role, by none. `alwaysRequired` takes no part. Used on its
// context's queue only.
#pragma once

#include <memory>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Value.h"

class QVKFilePredicateCondition;
class QVKFileRequirement;
class QVKFormResponse;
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

    void setPropertiesFromJSONObject(const orvo::Value& object) override;

    bool satisfiedBy(QVKFormResponse& response);
};
