// QVKSurvey: the combined inbox's item for one survey form (a bug form of role 1) and, when there
// is one, the participant's response to it. Not stored: the inbox makes one per survey form on
// every listing. It decides whether the survey can be taken now and names the detail pane's
// action, and can render the form's introduction in the app's page (QVKAnnouncementTemplate,
// loaded once per process for surveys).
//
// The response is found on demand: until one is held, every read of formResponse() fetches the
// form's responses again (in the form's context, no order) and holds the last one found. "The
// survey has a response" below means that this getter gives one.
//
// A survey listens to "QVKSurveyFormCompletedNotification" on the process-wide centre for as long
// as it lives, and ignores it.
//
// Threads: a survey is used on the main thread with the main context, like its form. bugForm and
// cachedAnnouncementHTML are read and written atomically. cachedAnnouncementFile() writes the
// page to a temporary file on the background global queue; the file's URL is published there
// when the write succeeded, so the main thread sees either no file or the finished one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/mailboxes/QVKDetailMailboxContent.h"
#include "platform/core/Url.h"
#include "platform/dispatch/Mutex.h"
#include "platform/notify/Notification.h"
#include "platform/notify/ObserverToken.h"

class QVKBugForm;
class QVKFormResponse;

inline constexpr const char* QVKSurveyFormCompletedNotification =
    "QVKSurveyFormCompletedNotification";

class QVKSurvey : public QVKDetailMailboxContent {
public:
    explicit QVKSurvey(std::shared_ptr<QVKBugForm> bugForm,
                       std::shared_ptr<QVKFormResponse> formResponse = nullptr);
    QVKSurvey(const QVKSurvey&) = delete;
    QVKSurvey& operator=(const QVKSurvey&) = delete;

    void surveyFormDidChangeState(const orvo::Notification& notification);

    // True when `object` is a survey and isEqualToSurvey() holds.
    bool isEqual(QVKMailboxContent& object);
    // True when both are over the same form and either both have no response or both have
    // responses with equal IDs.
    bool isEqualToSurvey(QVKSurvey& survey);

    std::shared_ptr<QVKBugForm> bugForm();
    void setBugForm(std::shared_ptr<QVKBugForm> bugForm);
    std::shared_ptr<QVKFormResponse> formResponse();
    void setFormResponse(std::shared_ptr<QVKFormResponse> formResponse);
    std::optional<std::string> cachedAnnouncementHTML();
    void setCachedAnnouncementHTML(std::optional<std::string> html);

    // True when the form repeats, has no responses, or has no completed response yet (for a form
    // repeated per build: none completed on the running OS build).
    bool canTake();
    // The localised text of "SURVEY_COMPLETED", "SURVEY_CONTINUE_BUTTON",
    // "SURVEY_TAKE_AGAIN_BUTTON" or "SURVEY_TAKE_BUTTON".
    std::string surveyActionText();
    // The form's text inside the app's page, cached like the announcements' page; nothing
    // without text.
    std::optional<std::string> fullAnnouncementHTML();
    // The file that holds fullAnnouncementHTML(), once written. The first call builds the page
    // here, starts the write and gives nothing, as do the calls while it is written. A failed
    // write (or a form without text) is never tried again by this survey.
    std::optional<orvo::Url> cachedAnnouncementFile();

    // Mailbox values.
    std::int64_t ID() override;
    std::optional<orvo::Date> mailboxSortDate() override;
    std::shared_ptr<QVKProject> project() override;
    std::string mailboxKind() override;
    bool shouldAppearInInbox() override;
    bool shouldAppearInDrafts() override;
    bool shouldAppearInSent() override;
    std::string searchText() override { return ""; }
    bool unread() override;
    // Made anew on every call, for the response when there is one, else for the form.
    orvo::Url searchURL() override;
    std::string itemTitle() override;
    std::string itemSubtitle() override;
    std::optional<std::string> htmlToRender() override;
    std::shared_ptr<QVKBugForm> detailItemBugForm() override { return bugForm(); }
    std::shared_ptr<QVKFormResponse> detailItemFormResponse() override { return formResponse(); }

private:
    // The temporary page file, shared with the write that may outlive the survey.
    struct AnnouncementFile {
        orvo::Mutex mutex;
        std::optional<orvo::Url> url ORVO_GUARDED_BY(mutex);
        bool writing ORVO_GUARDED_BY(mutex) = false;
    };

    std::shared_ptr<QVKFormResponse> fetchResponse();

    orvo::Mutex mutex_;
    std::shared_ptr<QVKBugForm> bugForm_ ORVO_GUARDED_BY(mutex_);
    std::optional<std::string> cachedAnnouncementHTML_ ORVO_GUARDED_BY(mutex_);
    std::shared_ptr<QVKFormResponse> formResponse_;
    std::shared_ptr<AnnouncementFile> file_ = std::make_shared<AnnouncementFile>();
    orvo::ObserverToken completedObserver_;
};
