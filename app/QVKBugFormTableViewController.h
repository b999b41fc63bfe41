// QVKBugFormTableViewController: the bug-form editor, opened on a bug form (a new response) or a
// form response (a draft or a survey to continue), the top screen of the bug-form stack
// ("QVKBugFormStack"). It loads the response under a white loading cover, shows the form's
// question groups as sections with one row per shown question (a group holding the file zone
// shows the attachment rows instead), opens the answer editors, validates, and ends by submit
// (the response goes to the data manager inside a background task) or cancel (the draft is saved,
// or deleted when it never held a value).
//
// Loading: a new response is created on the portal, a continued one refreshed; then the
// project's details come in, the attachment collector is made and the cover comes down. A
// failure at any step takes the cover down and tells the participant in an alert; the cancel
// button stays usable, and with no response loaded cancelling saves or deletes nothing. Every
// appearance without a loaded response starts the loading again.
//
// The layout resource describes the editor's scene: its properties name the prototype of the
// question rows ("BugFormDetailCell", QVKQuestionTableCell::fromLayout) and the titles of the
// submit and cancel buttons (text keys "submitTitle", "cancelTitle").
//
// Threads: main queue only; the data manager's completions hop to it before they touch the
// editor, and hold it weakly. Owned by its navigation stack; held by std::shared_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/QVKBugFormAttachmentRows.h"
#include "app/QVKBugFormChildViewControllerDelegate.h"
#include "app/QVKBugFormRules.h"
#include "app/QVKBugFormSplitViewDelegate.h"
#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"
#include "model/rules/QVKFilePredicate.h"
#include "platform/core/Value.h"
#include "platform/notify/ObserverToken.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Segue.h"
#include "platform/ui/TableViewController.h"
#include "sync/QVKAttachmentCollector.h"
#include "sync/QVKAttachmentCollectorDelegate.h"

class QVKBugFormTableViewController : public orvo::TableViewController,
                                      public orvo::SegueHandler,
                                      public QVKAttachmentCollectorDelegate,
                                      public QVKBugFormChildViewControllerDelegate {
public:
    static constexpr const char* kQuestionCell = "BugFormDetailCell";
    static constexpr const char* kAttachmentCell = "AttachmentCell";
    static constexpr const char* kTextPresentation = "QVKBugFormTextPresentation";
    static constexpr const char* kDetailPresentation = "QVKBugFormDetailPresentation";

    explicit QVKBugFormTableViewController(orvo::Dictionary properties = {});
    ~QVKBugFormTableViewController() override;

    const std::shared_ptr<QVKBugForm>& seedBugForm() const { return seedBugForm_; }
    void setSeedBugForm(std::shared_ptr<QVKBugForm> bugForm) { seedBugForm_ = std::move(bugForm); }
    const std::shared_ptr<QVKFormResponse>& seedFormResponse() const { return seedFormResponse_; }
    void setSeedFormResponse(std::shared_ptr<QVKFormResponse> response) {
        seedFormResponse_ = std::move(response);
    }

    const std::shared_ptr<QVKFormResponse>& formResponse() const { return formResponse_; }
    const std::shared_ptr<QVKBugForm>& bugForm() const { return bugForm_; }
    const std::shared_ptr<QVKAttachmentCollector>& attachmentCollector() const {
        return attachmentCollector_;
    }
    std::shared_ptr<orvo::BarButtonItem> submitButton() const { return submitButton_.lock(); }
    bool isDirty() const { return isDirty_; }
    bool attemptedSubmission() const { return attemptedSubmission_; }
    const QVKVisibleQuestions& cachedVisibleQuestions() const { return cachedVisibleQuestions_; }
    const std::set<std::int64_t>& questionIDsInErrorState() const {
        return questionIDsInErrorState_;
    }
    std::shared_ptr<orvo::View> loadingView() const { return loadingView_.lock(); }
    std::uint32_t whooshSoundID() const { return whooshSoundID_; }
    // The attachment rows' gathering, picking, previews and deletions.
    const std::shared_ptr<QVKBugFormAttachmentRows>& attachmentRows() const {
        return attachmentRows_;
    }

    // Loading, sections and rows.
    std::shared_ptr<QVKQuestionGroup> questionGroupForSection(std::size_t section);
    void initializeFormResponse(const std::shared_ptr<QVKFormResponse>& response);
    void newResponseForBugForm(const std::shared_ptr<QVKBugForm>& bugForm);
    void startWithFormResponse(const std::shared_ptr<QVKFormResponse>& response);
    void refreshProjectDetailsForProject(const std::shared_ptr<QVKProject>& project);
    std::vector<std::shared_ptr<QVKFilePredicate>> filePredicatesForProject();
    void updateQuestionVisibility();
    void reloadQuestions() { updateQuestionVisibility(); }
    std::shared_ptr<orvo::TableViewCell> createQuestionCellWith(
        const std::shared_ptr<QVKQuestion>& question, orvo::IndexPath indexPath);
    // The title of the question's first choice whose text value equals the answer's value (or
    // the text given); none when nothing matches.
    static std::optional<std::string> textForAnswer(const orvo::Value& answerOrValue,
                                                    QVKQuestion& question);
    void showSpinner();
    void stopSpinner();
    void registerForKeyboardNotifications();
    void keyboardWasShown(const orvo::Notification& notification);
    void keyboardWillBeHidden(const orvo::Notification& notification);

    // Answers, validation, submit and cancel.
    bool answerIsValidForQuestion(const std::shared_ptr<QVKQuestion>& question);
    void validateAllQuestions();
    void updateSubmitButtonState();
    void answerDidChangeForQuestion(const std::shared_ptr<QVKQuestion>& question) override;
    void attachedFilesDidChange() override;
    bool hasFileArea() const;
    void beginPresubmissionCheck();
    void checkLegalAndSubmit();
    void didAcceptPrivacyNotice();
    void didDeclinePrivacyNotice();
    void submit();
    void dismissForm();
    void fillInAnswers();

    // The attachment collector's rows changed.
    void reloadParent() override;

    // Table.
    std::size_t numberOfSections(orvo::TableView&) override;
    std::size_t numberOfRowsInSection(orvo::TableView&, std::size_t section) override;
    std::shared_ptr<orvo::TableViewCell> cellForRow(orvo::TableView&,
                                                    orvo::IndexPath indexPath) override;
    std::optional<std::u16string> titleForHeader(orvo::TableView&, std::size_t section) override;
    std::optional<std::u16string> titleForFooter(orvo::TableView&, std::size_t section) override;
    void willDisplayHeader(orvo::TableView&, orvo::TableViewHeaderFooterView& header,
                           std::size_t section) override;
    void didSelectRow(orvo::TableView&, orvo::IndexPath indexPath) override;
    bool canEditRow(orvo::TableView&, orvo::IndexPath indexPath) override;
    void commitEditingStyle(orvo::TableView&, orvo::TableViewCellEditingStyle style,
                            orvo::IndexPath indexPath) override;

    void prepareForSegue(const orvo::Segue& segue) override;
    void viewWillAppear(bool animated) override;

    // For tests: archives above this many bytes are refused (the default is the upload limit).
    void setUploadSizeLimitForTesting(double bytes) { uploadSizeLimit_ = bytes; }

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVKBugFormTableViewController> self();
    void setUpButtons();
    void loadWhooshSound();
    void loadingFailed(const orvo::Error& error);
    void projectDetailsArrived(const std::shared_ptr<QVKProject>& project);
    bool showsAttachments(std::size_t section) const;
    std::shared_ptr<orvo::TableViewCell> attachmentCellForRow(orvo::IndexPath indexPath);
    void reloadKeepingSelection();
    // The bug-form stack, the controller that presented it, and alerts over the stack.
    std::shared_ptr<orvo::ViewController> stack();
    void present(const std::shared_ptr<orvo::AlertController>& alert);
    void dismissEditor(std::function<void()> completion);
    void showAlert(const std::string& titleKey, const std::string& messageKey,
                   std::vector<orvo::AlertAction> actions);
    void optOutAndSubmit();
    void cancelFiles();
    void endCancel();
    void cancelFinished(const std::optional<orvo::Error>& error);
    bool fillOneAnswer();
    std::size_t unansweredCount();

    std::shared_ptr<QVKBugForm> seedBugForm_;
    std::shared_ptr<QVKFormResponse> seedFormResponse_;
    std::shared_ptr<QVKFormResponse> formResponse_;
    std::shared_ptr<QVKBugForm> bugForm_;
    std::shared_ptr<QVKAttachmentCollector> attachmentCollector_;
    std::weak_ptr<orvo::BarButtonItem> submitButton_;
    bool isDirty_ = false;
    bool attemptedSubmission_ = false;
    QVKVisibleQuestions cachedVisibleQuestions_;
    std::set<std::int64_t> questionIDsInErrorState_;
    std::weak_ptr<orvo::View> loadingView_;
    std::uint32_t whooshSoundID_ = 0;

    const orvo::Dictionary properties_;
    std::shared_ptr<QVKBugFormSplitViewDelegate> splitDelegate_;
    orvo::ObserverToken keyboardShown_;
    orvo::ObserverToken keyboardHiding_;
    double uploadSizeLimit_ = QVKBugFormRules::kUploadSizeLimit;
    std::shared_ptr<QVKBugFormAttachmentRows> attachmentRows_;
};

// The submit sound's completion: disposes of the sound that finished.
void QVKWhooshSoundDidFinish(std::uint32_t soundID);
