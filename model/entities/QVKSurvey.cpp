/*
 * Presents a survey form and its possible response as one mailbox item. The lazily fetched
 * response decides the folder, the identifier, the search URL and part of the read state, while
 * canTake() looks at the form's whole set of responses. One mutex guards the form pointer and the
 * rendered page; the temporary page file has its own mutex in a block shared with the background
 * write.
 */
#include "model/entities/QVKSurvey.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "model/entities/QVKAnnouncementTemplate.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"

namespace {

std::string localized(const char* key) {
    return orvo::Bundle::main()->localizedString(key);
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

template <class Predicate>
bool anyResponse(const std::shared_ptr<QVKBugForm>& form, Predicate matches) {
    // For an empty set any_of gives false, so a form without responses has neither unfinished nor
    // completed ones.
    const auto responses = form->formResponses();
    return std::any_of(responses.begin(), responses.end(), matches);
}

}  // namespace

QVKSurvey::QVKSurvey(std::shared_ptr<QVKBugForm> bugForm,
                     std::shared_ptr<QVKFormResponse> formResponse)
    : bugForm_(std::move(bugForm)), formResponse_(std::move(formResponse)) {
    // The callback captures `this`, so the registration must not outlast the survey. The token is
    // the last member declared and is therefore destroyed first, while the other members still
    // exist.
    completedObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKSurveyFormCompletedNotification, nullptr, nullptr,
        [this](const orvo::Notification& notification) { surveyFormDidChangeState(notification); });
}

void QVKSurvey::surveyFormDidChangeState(const orvo::Notification&) {}

bool QVKSurvey::isEqual(QVKMailboxContent& object) {
    auto* survey = dynamic_cast<QVKSurvey*>(&object);
    return survey != nullptr && isEqualToSurvey(*survey);
}

bool QVKSurvey::isEqualToSurvey(QVKSurvey& survey) {
    // Forms are compared as objects, by pointer, whereas responses are compared by ID. The
    // response getters may fetch, so a comparison can also fill in the held response of either
    // survey.
    if (bugForm() != survey.bugForm()) {
        return false;
    }
    const auto mine = formResponse();
    const auto theirs = survey.formResponse();
    if (mine == nullptr || theirs == nullptr) {
        return mine == nullptr && theirs == nullptr;
    }
    return mine->ID() == theirs->ID();
}

std::shared_ptr<QVKBugForm> QVKSurvey::bugForm() {
    orvo::MutexLock lock(mutex_);
    return bugForm_;
}

void QVKSurvey::setBugForm(std::shared_ptr<QVKBugForm> bugForm) {
    orvo::MutexLock lock(mutex_);
    bugForm_ = std::move(bugForm);
}

std::shared_ptr<QVKFormResponse> QVKSurvey::formResponse() {
    if (formResponse_ == nullptr) {
        formResponse_ = fetchResponse();
    }
    return formResponse_;
}

void QVKSurvey::setFormResponse(std::shared_ptr<QVKFormResponse> formResponse) {
    // Null drops the held response, and the next formResponse() fetches again.
    formResponse_ = std::move(formResponse);
}

std::shared_ptr<QVKFormResponse> QVKSurvey::fetchResponse() {
    const auto form = bugForm();
    const auto context = form != nullptr ? form->context() : nullptr;
    if (context == nullptr) {
        return nullptr;
    }
    const auto found = context->fetch(orvo::store::FetchRequest(
        std::string(QVKFormResponse::entityName()), orvo::store::key("bugForm") == form));
    // A failed fetch is treated like an empty one: the survey then counts as having no response
    // and shows in the inbox.
    if (!found.ok() || found->empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<QVKFormResponse>(found->back());
}

std::optional<std::string> QVKSurvey::cachedAnnouncementHTML() {
    orvo::MutexLock lock(mutex_);
    return cachedAnnouncementHTML_;
}

void QVKSurvey::setCachedAnnouncementHTML(std::optional<std::string> html) {
    orvo::MutexLock lock(mutex_);
    cachedAnnouncementHTML_ = std::move(html);
}

bool QVKSurvey::canTake() {
    const auto form = bugForm();
    if (form->shouldRepeat() || form->formResponses().empty()) {
        return true;
    }
    // Compared in lower case, so "Build" also selects the per-build rule; a missing repeatPer
    // falls through to the rule below.
    if (lowercased(form->repeatPer().value_or("")) == "build") {
        const std::optional<std::string> build = QVKSharedConstants::swVers();
        // A response completed on build "A1" blocks the survey while "A1" is running and no longer
        // blocks it once "B2" is. Unfinished responses never block.
        return !anyResponse(form, [&](const auto& response) {
            return response->buildString() == build && response->isCompleted();
        });
    }
    return !anyResponse(form, [](const auto& response) { return response->isCompleted(); });
}

std::string QVKSurvey::surveyActionText() {
    if (const auto response = formResponse()) {
        if (!response->isCompleted()) {
            return localized("SURVEY_CONTINUE_BUTTON");
        }
        // A completed response of a survey that can be taken again offers to take it again.
        return localized(canTake() ? "SURVEY_TAKE_AGAIN_BUTTON" : "SURVEY_COMPLETED");
    }
    // Tested before the unfinished responses, so a non-repeating form with one completed and one
    // unfinished response gives the completed text here.
    if (!canTake()) {
        return localized("SURVEY_COMPLETED");
    }
    const auto form = bugForm();
    // An unfinished response wins over a completed one. Past this test any response left is
    // completed, so the next check only separates a form with responses from one without.
    if (anyResponse(form, [](const auto& response) { return !response->isCompleted(); })) {
        return localized("SURVEY_CONTINUE_BUTTON");
    }
    if (anyResponse(form, [](const auto& response) { return response->isCompleted(); })) {
        return localized("SURVEY_TAKE_AGAIN_BUTTON");
    }
    return localized("SURVEY_TAKE_BUTTON");
}

std::optional<std::string> QVKSurvey::fullAnnouncementHTML() {
    // Loaded on the first call, before the cache is looked at. The string is never deleted, so no
    // destructor runs at process exit while it might still be in use.
    static const auto& kPage = *new const std::string(QVKAnnouncementTemplate::load());  // immortal
    std::optional<std::string> cached = cachedAnnouncementHTML();
    // An empty cached page counts as no cache and is rendered again.
    if (cached && !cached->empty()) {
        return cached;
    }
    const std::optional<std::string> text = bugForm()->text();
    // Nothing is cached here, so a text the form gains later is picked up by the next call.
    if (!text) {
        return std::nullopt;
    }
    std::string html = QVKAnnouncementTemplate::render(kPage, *text);
    setCachedAnnouncementHTML(html);
    return html;
}

std::optional<orvo::Url> QVKSurvey::cachedAnnouncementFile() {
    {
        // Checking and raising the flag under one lock lets a single caller start the write. The
        // lock is released before the page is built, so rendering does not hold up other callers.
        orvo::MutexLock lock(file_->mutex);
        if (file_->url || file_->writing) {
            return file_->url;
        }
        file_->writing = true;
    }
    const std::optional<std::string> html = fullAnnouncementHTML();
    if (!html) {
        return std::nullopt;
    }
    // The task captures the shared block and its own copy of the page, not `this`, so it can
    // finish after the survey is gone.
    orvo::Queue::global(orvo::QualityOfService::background)->async([file = file_, page = *html] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / (orvo::Uuid::make().string() + ".html");
        if (!orvo::Files::writeAtomically(path, page).ok()) {
            return;  // failed: the writing flag stays set
        }
        orvo::MutexLock lock(file->mutex);
        file->url = orvo::Url::fileUrl(path.string());
        file->writing = false;
    });
    return std::nullopt;
}

std::int64_t QVKSurvey::ID() {
    const auto response = formResponse();
    // The ID changes once a response is found: with form ID 7 and response ID 12 the item goes
    // from 7 to 12.
    return response != nullptr ? response->ID() : bugForm()->ID();
}

std::optional<orvo::Date> QVKSurvey::mailboxSortDate() {
    return bugForm()->updatedAt();
}

std::shared_ptr<QVKProject> QVKSurvey::project() {
    return bugForm()->project();
}

std::string QVKSurvey::mailboxKind() {
    return formResponse() != nullptr ? "SurveyResponse" : "Survey";
}

bool QVKSurvey::shouldAppearInInbox() {
    // The three folder tests exclude one another for a given response: none means inbox,
    // unfinished means drafts, completed means sent.
    return formResponse() == nullptr;
}

bool QVKSurvey::shouldAppearInDrafts() {
    const auto response = formResponse();
    return response != nullptr && !response->isCompleted();
}

bool QVKSurvey::shouldAppearInSent() {
    const auto response = formResponse();
    return response != nullptr && response->isCompleted();
}

bool QVKSurvey::unread() {
    // Any held or fetched response makes the item read, even an unfinished one. Otherwise a
    // completed response in the form's own set still does.
    if (formResponse() != nullptr) {
        return false;
    }
    return !anyResponse(bugForm(), [](const auto& response) { return response->isCompleted(); });
}

orvo::Url QVKSurvey::searchURL() {
    const auto response = formResponse();
    const orvo::store::ObjectID& id =
        response != nullptr ? response->objectID() : bugForm()->objectID();
    // mailboxKind() applies the same response test, so the kind in the URL matches the object
    // whose ID is passed.
    return searchURLForObjectID(mailboxKind(), id);
}

std::string QVKSurvey::itemTitle() {
    const std::optional<std::string> name = bugForm()->name();
    return name && name->empty() ? itemSubtitle() : name.value_or("");
}

std::string QVKSurvey::itemSubtitle() {
    return localized("SURVEY");
}

std::optional<std::string> QVKSurvey::htmlToRender() {
    // This is the form's bare text, not the page that fullAnnouncementHTML() builds around it.
    return bugForm()->text();
}
