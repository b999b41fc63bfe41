/*
 * Exposes a project's properties and relations as typed calls over the base class's storage, which
 * is addressed by key text. Relations come as whole sets that have both a getter and a setter,
 * whereas the two fetched form lists can only be read. The single piece of logic is the keyword
 * search, which walks the issue areas on every call.
 */
#include "model/QVKProject.h"

#include <utility>

#include "model/QVKAnnouncement.h"
#include "model/QVKBugForm.h"
#include "model/QVKBuild.h"
#include "model/QVKFilePredicate.h"
#include "model/QVKFormResponse.h"
#include "model/QVKIssueArea.h"
#include "model/QVKIssueDefinition.h"
#include "model/QVKIssueType.h"
#include "model/QVKUser.h"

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

// The key keeps the underscore, as the method does; it has to match the property name letter for
// letter.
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

// Goes through the URL accessors, not the text ones, so the conversion between URL and stored text
// stays in the base class.
std::optional<orvo::Url> QVKProject::thumbnailURL() {
    return urlValue("thumbnailURL");
}

void QVKProject::setThumbnailURL(const std::optional<orvo::Url>& thumbnailURL) {
    setUrlValue("thumbnailURL", thumbnailURL);
}

// The only relation here that leads to a single object; the others return sets.
std::shared_ptr<QVKUser> QVKProject::user() {
    return typedObject<QVKUser>("user");
}

void QVKProject::setUser(const std::shared_ptr<QVKUser>& user) {
    setObject("user", user);
}

QVKObjectSet<QVKBugForm> QVKProject::bugForms() {
    return typedObjects<QVKBugForm>("bugForms");
}

// Hands over the complete set of forms. To add a form, extend the set from bugForms() and pass it
// back, as with the other set relations here.
void QVKProject::setBugForms(const QVKObjectSet<QVKBugForm>& bugForms) {
    setTypedObjects("bugForms", bugForms);
}

// Includes whatever responses the relation holds: nothing is filtered here by completion, stub or
// pending deletion, so callers test those flags themselves.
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

// Definitions refer to types and areas by number only, so matching them with the objects in
// issueTypes() and issueAreas() is separate work.
QVKObjectSet<QVKIssueDefinition> QVKProject::issueDefinitions() {
    return typedObjects<QVKIssueDefinition>("issueDefinitions");
}

void QVKProject::setIssueDefinitions(const QVKObjectSet<QVKIssueDefinition>& issueDefinitions) {
    setTypedObjects("issueDefinitions", issueDefinitions);
}

// Returns the predicates unevaluated; deciding which of them apply to a response is done by the
// caller.
QVKObjectSet<QVKFilePredicate> QVKProject::filePredicates() {
    return typedObjects<QVKFilePredicate>("filePredicates");
}

void QVKProject::setFilePredicates(const QVKObjectSet<QVKFilePredicate>& filePredicates) {
    setTypedObjects("filePredicates", filePredicates);
}

// Which forms count as active, and their order, is settled in the model under this key. There is
// no setter: the list changes only as the forms themselves change.
std::vector<std::shared_ptr<QVKBugForm>> QVKProject::activeBugForms() {
    return typedFetchedObjects<QVKBugForm>("activeBugForms");
}

std::vector<std::shared_ptr<QVKBugForm>> QVKProject::surveys() {
    return typedFetchedObjects<QVKBugForm>("surveys");
}

// A linear search that stops at the first match. The comparison is exact, so "Audio" does not find
// "audio".
std::shared_ptr<QVKIssueArea> QVKProject::issueAreaWithKeywordString(std::string_view keyword) {
    // The set returned by value lives until the loop ends, and the area handed back is a shared
    // pointer of its own, so it stays valid after the set is gone.
    for (const auto& area : issueAreas()) {
        if (area->keywordString() == keyword) {
            return area;
        }
    }
    return nullptr;
}
