/*
 * Gives typed access to a file predicate's flag and its three relations by passing fixed key texts
 * to the inherited accessors. No state is held here, and the predicate is not evaluated here
 * either.
 */
#include "model/QVKFilePredicate.h"

#include "model/QVKFilePredicateCondition.h"
#include "model/QVKFileRequirement.h"
#include "model/QVKProject.h"

// Read on its own: nothing here consults the conditions when the flag is set.
bool QVKFilePredicate::alwaysRequired() {
    return boolValue("alwaysRequired");
}

void QVKFilePredicate::setAlwaysRequired(bool alwaysRequired) {
    setBoolValue("alwaysRequired", alwaysRequired);
}

QVKObjectSet<QVKFilePredicateCondition> QVKFilePredicate::conditions() {
    return typedObjects<QVKFilePredicateCondition>("conditions");
}

void QVKFilePredicate::setConditions(const QVKObjectSet<QVKFilePredicateCondition>& conditions) {
    setTypedObjects("conditions", conditions);
}

QVKObjectSet<QVKFileRequirement> QVKFilePredicate::matchers() {
    return typedObjects<QVKFileRequirement>("matchers");
}

void QVKFilePredicate::setMatchers(const QVKObjectSet<QVKFileRequirement>& matchers) {
    setTypedObjects("matchers", matchers);
}

// Returns a set despite the singular name and key, because one predicate can belong to several
// projects.
QVKObjectSet<QVKProject> QVKFilePredicate::project() {
    return typedObjects<QVKProject>("project");
}

void QVKFilePredicate::setProject(const QVKObjectSet<QVKProject>& project) {
    setTypedObjects("project", project);
}
