/*
 * Fills a project from portal JSON and answers questions about it from the store. The import
 * writes the plain fields first, then imports nested lists in the project's own context and sets
 * them as relationships; a list that is absent from the JSON is left alone, while an empty one
 * clears what was stored. Forms come before responses, because the response list is rebuilt from
 * the forms just set. The look-ups keep no cache: they read the stored relationships again on each
 * call and scan them linearly, so they follow the latest import.
 */
#include "model/entities/QVKProject.h"

#include <algorithm>
#include <utility>

#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKBuild.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKIssueDefinition.h"
#include "model/entities/QVKIssueType.h"
#include "model/entities/QVKObjectDescription.h"
#include "model/entities/QVKUser.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"
#include "model/rules/QVKFilePredicate.h"
#include "model/support/QVKLog.h"
#include "platform/core/StringFormat.h"

namespace {

// The objects imported from the list under `key`, or nothing when the key is absent.
template <class Entity>
std::optional<QVKObjectSet<Entity>> importList(const orvo::Value& object, const char* key,
                                               orvo::store::ObjectContext& context) {
    const orvo::Value* list = object.find(key);
    // Nothing and an empty set are different answers: the project import skips the setter for
    // nothing and keeps the stored list, but passes an empty set on, which clears it.
    if (list == nullptr) {
        return std::nullopt;
    }
    return QVKManagedFeedbackObject::importFromJSONArray<Entity>(QVKJSONArrayOrEmpty(*list),
                                                                 context);
}

}  // namespace

void QVKProject::setPropertiesFromJSONObject(const orvo::Value& object) {
    setName(QVKJSONText(object.find("project_name")));
    setStatus(QVKJSONText(object.find("status")));
    setIs_public(QVKJSONIntegerValue(object.find("is_public")) != 0);
    setBuildPrefix(QVKJSONText(object.find("build_prefix")));
    // Three outcomes: an absent or null value keeps the stored thumbnail, a text that parses
    // replaces it, and a value that is not text, or a text that is not a URL, clears it.
    if (const orvo::Value* thumbnail = QVKJSONValueOrNil(object.find("thumbnail_url"))) {
        const std::string* text = thumbnail->text();
        setThumbnailURL(text != nullptr ? orvo::Url::parse(*text) : std::nullopt);
    }
    orvo::store::ObjectContext& context = *this->context();
    if (auto builds = importList<QVKBuild>(object, "seeded_builds", context)) {
        setBuilds(*builds);
    }
    // A "forms" value that is not a list says nothing about the forms: it is read as absent.
    const orvo::Value* formsJSON = object.find("forms");
    auto forms = formsJSON != nullptr && formsJSON->array() != nullptr
                     ? importList<QVKBugForm>(object, "forms", context)
                     : std::nullopt;
    if (forms) {
        // Must come before the loops below: the second one reads the forms back through
        // bugForms(), so with the old forms still set it would collect the responses of the wrong
        // forms.
        setBugForms(*forms);
        for (const auto& form : *forms) {
            form->tieFormResponsesToProject();
        }
        // The new response list is built apart and set once at the end. It joins the responses
        // already on the project that are held locally, which the portal's forms may not list,
        // with those of the current forms. For example, with A (held locally) and B on the project
        // and C on a form, the result is A and C; B goes unless a form has it too.
        QVKObjectSet<QVKFormResponse> responses;
        for (const auto& kept : formResponses()) {
            if (kept->isHeldLocally()) {
                responses.insert(kept);
            }
        }
        for (const auto& form : bugForms()) {
            const auto formResponses = form->formResponses();
            // A response that is both held locally and listed by a form is the same object, so the
            // set keeps it once.
            responses.insert(formResponses.begin(), formResponses.end());
        }
        setFormResponses(responses);
    }
    if (auto announcements = importList<QVKAnnouncement>(object, "announcements", context)) {
        setAnnouncements(*announcements);
    }
    if (const orvo::Value* technology = object.find("technology")) {
        importTechnology(*technology);
    }
    // Unlike the lists above, null counts as absent here and keeps the stored areas; an empty list
    // still clears them.
    if (const orvo::Value* areas = QVKJSONValueOrNil(object.find("area_vantry_keywords"))) {
        setIssueAreas(QVKManagedFeedbackObject::importFromJSONArray<QVKIssueArea>(
            QVKJSONArrayOrEmpty(*areas), context));
    }
}

// Here a missing list is taken as empty, so the technology object must be complete: one with only
// "issue_definitions" replaces the definitions and clears the issue types and file predicates.
// QVKProjectRequiredFiles works from these definitions, so clearing them also leaves it no
// requirements to find.
void QVKProject::importTechnology(const orvo::Value& technology) {
    orvo::store::ObjectContext& context = *this->context();
    setIssueTypes(importList<QVKIssueType>(technology, "technology_issue_types", context)
                      .value_or(QVKObjectSet<QVKIssueType>()));
    setIssueDefinitions(importList<QVKIssueDefinition>(technology, "issue_definitions", context)
                            .value_or(QVKObjectSet<QVKIssueDefinition>()));
    setFilePredicates(importList<QVKFilePredicate>(technology, "file_predicates", context)
                          .value_or(QVKObjectSet<QVKFilePredicate>()));
}

std::string QVKProject::description() {
    return orvo::formatString("%@ %@: %@", QVKObjectDescription(*this), ID(),
                              name().value_or("(null)"));
}

// The string given here is the attribute's key in the store. A getter and its setter must use the
// same key, and a renamed key no longer reaches the values stored under the old one.
std::optional<std::string> QVKProject::name() {
    return textValue("name");
}

void QVKProject::setName(std::optional<std::string> name) {
    setTextValue("name", std::move(name));
}

std::optional<std::string> QVKProject::status() {
    return textValue("status");
}

void QVKProject::setStatus(std::optional<std::string> status) {
    setTextValue("status", std::move(status));
}

bool QVKProject::is_public() {
    return boolValue("is_public");
}

void QVKProject::setIs_public(bool is_public) {
    setBoolValue("is_public", is_public);
}

std::optional<std::string> QVKProject::buildPrefix() {
    return textValue("buildPrefix");
}

void QVKProject::setBuildPrefix(std::optional<std::string> buildPrefix) {
    setTextValue("buildPrefix", std::move(buildPrefix));
}

std::optional<orvo::Url> QVKProject::thumbnailURL() {
    return urlValue("thumbnailURL");
}

void QVKProject::setThumbnailURL(const std::optional<orvo::Url>& thumbnailURL) {
    setUrlValue("thumbnailURL", thumbnailURL);
}

std::shared_ptr<QVKUser> QVKProject::user() {
    return typedObject<QVKUser>("user");
}

void QVKProject::setUser(const std::shared_ptr<QVKUser>& user) {
    setObject("user", user);
}

QVKObjectSet<QVKBugForm> QVKProject::bugForms() {
    return typedObjects<QVKBugForm>("bugForms");
}

// The list setters take the whole new list, not an addition. To add one member, pass the present
// members along with it, as the import does for local responses.
void QVKProject::setBugForms(const QVKObjectSet<QVKBugForm>& bugForms) {
    setTypedObjects("bugForms", bugForms);
}

QVKObjectSet<QVKFormResponse> QVKProject::formResponses() {
    return typedObjects<QVKFormResponse>("formResponses");
}

void QVKProject::setFormResponses(const QVKObjectSet<QVKFormResponse>& formResponses) {
    setTypedObjects("formResponses", formResponses);
}

QVKObjectSet<QVKAnnouncement> QVKProject::announcements() {
    return typedObjects<QVKAnnouncement>("announcements");
}

void QVKProject::setAnnouncements(const QVKObjectSet<QVKAnnouncement>& announcements) {
    setTypedObjects("announcements", announcements);
}

QVKObjectSet<QVKBuild> QVKProject::builds() {
    return typedObjects<QVKBuild>("builds");
}

void QVKProject::setBuilds(const QVKObjectSet<QVKBuild>& builds) {
    setTypedObjects("builds", builds);
}

QVKObjectSet<QVKIssueType> QVKProject::issueTypes() {
    return typedObjects<QVKIssueType>("issueTypes");
}

void QVKProject::setIssueTypes(const QVKObjectSet<QVKIssueType>& issueTypes) {
    setTypedObjects("issueTypes", issueTypes);
}

QVKObjectSet<QVKIssueArea> QVKProject::issueAreas() {
    return typedObjects<QVKIssueArea>("issueAreas");
}

void QVKProject::setIssueAreas(const QVKObjectSet<QVKIssueArea>& issueAreas) {
    setTypedObjects("issueAreas", issueAreas);
}

QVKObjectSet<QVKIssueDefinition> QVKProject::issueDefinitions() {
    return typedObjects<QVKIssueDefinition>("issueDefinitions");
}

void QVKProject::setIssueDefinitions(const QVKObjectSet<QVKIssueDefinition>& issueDefinitions) {
    setTypedObjects("issueDefinitions", issueDefinitions);
}

QVKObjectSet<QVKFilePredicate> QVKProject::filePredicates() {
    return typedObjects<QVKFilePredicate>("filePredicates");
}

void QVKProject::setFilePredicates(const QVKObjectSet<QVKFilePredicate>& filePredicates) {
    setTypedObjects("filePredicates", filePredicates);
}

// The result comes from the model's own fetched list, not from a scan of bugForms() as in
// activeBugFormWithType(), so a change to what counts as active has to be made in both places.
std::vector<std::shared_ptr<QVKBugForm>> QVKProject::activeBugForms() {
    return typedFetchedObjects<QVKBugForm>("activeBugForms");
}

std::vector<std::shared_ptr<QVKBugForm>> QVKProject::surveys() {
    return typedFetchedObjects<QVKBugForm>("surveys");
}

std::shared_ptr<QVKIssueArea> QVKProject::issueAreaWithKeywordString(std::string_view keyword) {
    for (const auto& area : issueAreas()) {
        if (area->keywordString() == keyword) {
            return area;
        }
    }
    return nullptr;
}

bool QVKProject::isActive() {
    // An unset status compares unequal, so a project without one is inactive. Case counts too:
    // "active" does not match.
    return status() == "Active";
}

bool QVKProject::canStartBugforms() {
    // Stops at the first type that can be started; a form of another type, such as 3, does not
    // count. Each failed type logs its own reason, so an inactive project logs the same line three
    // times.
    for (std::int64_t type : {0, 1, 2}) {
        if (canStartBugFormWithType(type)) {
            return true;
        }
    }
    return false;
}

bool QVKProject::canStartBugFormWithType(std::int64_t feedbackType) {
    const std::string projectName = name().value_or("(null)");
    // The conditions are tested in turn and only the first that fails is logged: an inactive
    // project without builds is reported as inactive only.
    if (!isActive()) {
        QVK_LOG_DEBUG("%@ is not active", projectName);
        return false;
    }
    if (builds().empty()) {
        QVK_LOG_DEBUG("%@ has 0 builds", projectName);
        return false;
    }
    // Only forms of the requested type count: a project whose one active form has type 1 still
    // gives false for type 0.
    if (activeBugFormWithType(feedbackType) == nullptr) {
        QVK_LOG_DEBUG("%@ has no active bug forms", projectName);
        return false;
    }
    return true;
}

std::shared_ptr<QVKBugForm> QVKProject::activeBugFormWithType(std::int64_t feedbackType) {
    for (const auto& form : bugForms()) {
        if (form->feedbackType() == feedbackType && form->active()) {
            return form;
        }
    }
    return nullptr;
}

std::shared_ptr<QVKBugForm> QVKProject::activeBugFormWithType(std::int64_t feedbackType,
                                                              std::int64_t formID) {
    for (const auto& form : bugForms()) {
        // All three conditions must hold for the same form. When the form with this ID is inactive
        // or of another type the result is null; there is no fallback to another active form of
        // the type.
        if (form->ID() == formID && form->feedbackType() == feedbackType && form->active()) {
            return form;
        }
    }
    return nullptr;
}

std::shared_ptr<QVKBugForm> QVKProject::bugFormWithType(std::int64_t feedbackType) {
    for (const auto& form : bugForms()) {
        if (form->feedbackType() == feedbackType) {
            return form;
        }
    }
    return nullptr;
}

std::string QVKProject::maxBuild() {
    // Starts as nothing, which orders below every text, so a build without a name never replaces a
    // named one. With "12A123", an unnamed build and "12A99", the value goes to "12A123", stays,
    // then becomes "12A99", since '9' is above '1' at the fourth character.
    std::optional<std::string> greatest;
    for (const auto& build : builds()) {
        // std::string compares bytes, and UTF-8 bytes order as their code points.
        greatest = std::max(greatest, build->name());
    }
    return greatest.value_or("");
}

bool QVKProject::usesBuildPrefix() {
    // An unset prefix and an empty one both count as no prefix.
    return !buildPrefix().value_or("").empty();
}

bool QVKProject::hasBuildsAndIsActive() {
    // Says nothing about forms: a project can pass here and still fail canStartBugforms().
    return !builds().empty() && isActive();
}

std::shared_ptr<QVKBuild> QVKProject::buildForName(std::string_view name) {
    for (const auto& build : builds()) {
        // A build without a name matches no text, not even the empty one. So the empty result of
        // maxBuild() for a project without builds leads to null here.
        if (build->name() == name) {
            return build;
        }
    }
    return nullptr;
}

std::shared_ptr<QVKIssueType> QVKProject::issueTypeWithDisplayName(std::string_view displayName) {
    for (const auto& type : issueTypes()) {
        if (type->displayName() == displayName) {
            return type;
        }
    }
    return nullptr;
}
