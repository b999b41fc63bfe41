/*
 * Stores a file predicate's conditions and matchers, fills them from portal JSON and tests the
 * conditions against a form response. The import replaces both relationships as a whole, creating
 * their objects in the predicate's own context. satisfiedBy() groups the conditions by role and
 * asks answerHolds() about each, which goes from the role to the form's question, from there to
 * the response's answer, and then through the answer's values. The matchers play no part in that
 * test; they are only stored and returned here.
 */
#include "model/rules/QVKFilePredicate.h"

#include <map>
#include <optional>
#include <string>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/import/QVKJSON.h"
#include "model/rules/QVKFilePredicateCondition.h"
#include "platform/store/ObjectContext.h"

namespace {

// The "file_matcher" members of the wrapper elements; an element without one gives a null,
// which the import skips.
orvo::Array fileMatchersOf(const orvo::Array& wrappers) {
    orvo::Array matchers;
    matchers.reserve(wrappers.size());
    for (const orvo::Value& wrapper : wrappers) {
        const orvo::Value* matcher = wrapper.find("file_matcher");
        matchers.push_back(matcher != nullptr ? *matcher : orvo::Value());
    }
    return matchers;
}

// A missing member and one that is not an array both give null, and the import treats both as an
// empty list.
const orvo::Array* listOf(const orvo::Value& object, const char* key) {
    const orvo::Value* list = object.find(key);
    return list != nullptr ? list->array() : nullptr;
}

// Whether the response's answer to the form's question with the role holds the value.
bool answerHolds(QVKFormResponse& response, const std::shared_ptr<QVKBugForm>& form,
                 const std::string& role, const std::optional<std::string>& expected) {
    const auto question = form != nullptr ? form->questionWithRole(role) : nullptr;
    const auto answer =
        question != nullptr ? response.answerForQuestionID(question->ID()) : nullptr;
    // A condition without an expected value matches no answer, not even an empty one.
    if (answer == nullptr || !expected) {
        return false;
    }
    // An answer without values is read as an empty array, so the loop does not run and the
    // condition fails.
    for (const orvo::Value& value : answer->values().value_or(orvo::Array())) {
        if (value.text() != nullptr && *value.text() == *expected) {
            return true;
        }
    }
    return false;
}

}  // namespace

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

QVKObjectSet<QVKProject> QVKFilePredicate::project() {
    return typedObjects<QVKProject>("project");
}

void QVKFilePredicate::setProject(const QVKObjectSet<QVKProject>& project) {
    setTypedObjects("project", project);
}

void QVKFilePredicate::setPropertiesFromJSONObject(const orvo::Value& object) {
    // The imported conditions and matchers are created in this context, so the predicate must
    // already belong to one when this is called.
    orvo::store::ObjectContext& context = *this->context();
    setAlwaysRequired(QVKJSONTruthValue(object.find("is_always_required")));
    const orvo::Array* conditions = listOf(object, "file_predicate_conditions");
    // The empty set is assigned explicitly, so conditions from an earlier import do not outlive a
    // list that has gone from the JSON.
    setConditions(conditions != nullptr
                      ? QVKManagedFeedbackObject::importFromJSONArray<QVKFilePredicateCondition>(
                            *conditions, context)
                      : QVKObjectSet<QVKFilePredicateCondition>());
    const orvo::Array* wrappers = listOf(object, "file_predicate_file_matchers");
    setMatchers(wrappers != nullptr
                    ? QVKManagedFeedbackObject::importFromJSONArray<QVKFileRequirement>(
                          fileMatchersOf(*wrappers), context)
                    : QVKObjectSet<QVKFileRequirement>());
}

bool QVKFilePredicate::satisfiedBy(QVKFormResponse& response) {
    const auto form = response.bugForm();
    // One flag for each role, true once any of its conditions holds. With conditions a = 1, a = 2
    // and b = 3, answers a = 2 and b = 3 give two true flags and satisfy the predicate; a = 2
    // alone leaves b false.
    std::map<std::string, bool> holds;
    for (const auto& condition : conditions()) {
        const std::optional<std::string> role = condition->questiontat();
        if (!role) {
            // A condition without a role rejects the response at once, whatever the other
            // conditions say.
            return false;
        }
        // The first access to a role inserts false, so a role whose conditions all fail still has
        // an entry for the loop below to find.
        bool& flag = holds[*role];
        flag = flag || answerHolds(response, form, *role, condition->questionvalue());
    }
    for (const auto& [role, flag] : holds) {
        if (!flag) {
            return false;
        }
    }
    // Without conditions the map is empty and control arrives here directly.
    return true;
}
