// The editor's answers, validation, presubmission checks, submit, cancel and debug fill.
#include <atomic>

#include "app/AppDelegate.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/QVKRootSplitViewController.h"
#include "app/QVKTexts.h"
#include "model/support/QVKLog.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/BackgroundTasks.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SystemSound.h"
#include "sync/QVKData.h"

namespace {

// Looked up by optOutAndSubmit() and submit(); a form without a question of this role goes through
// both, with nothing to record or fill in.
constexpr const char* kRequiredFileZoneRole = ":required_file_zone";
// While this default is true, checkLegalAndSubmit() goes straight to submit(). Both buttons of its
// alert write it.
constexpr const char* kSuppressPrivacyNotice = "QVKSuppressPrivacyNotice";
// Half a second between two passes of fillInAnswers().
constexpr auto kFillRepeatDelay = std::chrono::nanoseconds(500000000);

using Weak = std::weak_ptr<QVKBugFormTableViewController>;

// Runs `work` with the editor on the main queue, while the editor still exists.
void onMain(const Weak& weak, std::function<void(QVKBugFormTableViewController&)> work) {
    // The weak pointer is locked only when the block runs, so queued work does not keep the editor
    // alive. If the editor has gone by then, the work is dropped without a word.
    orvo::Queue::main()->async([weak, work = std::move(work)] {
        if (auto editor = weak.lock()) {
            work(*editor);
        }
    });
}

// The one background-task identifier that the expiration handler and the submission's
// completion share; whichever comes first ends the task.
class SubmissionTask {
public:
    // The expiration handler captures the shared atomic and not this object, so it can still run
    // after the SubmissionTask that started it is destroyed.
    explicit SubmissionTask(const std::string& name) {
        auto identifier = identifier_;
        identifier_->store(
            orvo::BackgroundTasks::shared().begin(name, [identifier] { end(*identifier); }));
    }
    void end() const { end(*identifier_); }

private:
    static void end(std::atomic<std::uint64_t>& identifier) {
        // The exchange reads the identifier and invalidates it in one atomic step. If expiration
        // and completion come at the same moment, one gets the open identifier and ends the task;
        // the other gets the invalid value and does nothing.
        const auto open = identifier.exchange(orvo::kInvalidBackgroundTask);
        if (open != orvo::kInvalidBackgroundTask) {
            (void)orvo::BackgroundTasks::shared().end(open);
        }
    }

    // Copies of a SubmissionTask share this atomic, so the copy held by the submission's
    // completion ends the same task as the local one in submit().
    std::shared_ptr<std::atomic<std::uint64_t>> identifier_ =
        std::make_shared<std::atomic<std::uint64_t>>(orvo::kInvalidBackgroundTask);
};

// Runs `step` once `screen` (and the screen it is presented over) is in no transition: a
// presentation or dismissal asked for during one would be refused.
void afterTransitions(const std::shared_ptr<orvo::ViewController>& screen,
                      std::function<void()> step) {
    // Read again on each pass, because the presenting screen can change while waiting. With both
    // screens idle the step runs at once, before this function returns.
    const auto presenting = screen->presentingViewController();
    if (!screen->isInTransition() && !(presenting && presenting->isInTransition())) {
        step();
        return;
    }
    // Otherwise the check is repeated after a quarter of a transition's length, as often as it
    // takes. The closure owns the screen, so it stays alive until the step has run.
    orvo::Queue::main()->asyncAfter(
        orvo::ViewController::kTransitionDuration / 4,
        [screen, step = std::move(step)]() mutable { afterTransitions(screen, std::move(step)); });
}

}  // namespace

// Set by submit() as the sound's completion, so the sound is freed only after it has played. Zero
// stands for no sound.
void QVKWhooshSoundDidFinish(std::uint32_t soundID) {
    if (soundID != 0) {
        (void)orvo::SystemSound::dispose(soundID);
    }
}

bool QVKBugFormTableViewController::answerIsValidForQuestion(
    const std::shared_ptr<QVKQuestion>& question) {
    // Without a form response no answer is valid; the check also keeps a null response from being
    // dereferenced.
    return formResponse_ && QVKBugFormRules::answerIsValidForQuestion(*formResponse_, question);
}

// Builds the error set anew, so questions answered since the last check drop out of it. Without a
// form response the set becomes empty, which beginPresubmissionCheck() reads as nothing missing.
void QVKBugFormTableViewController::validateAllQuestions() {
    // Only the questions shown can be answered: a required question hidden by its condition is
    // never flagged.
    questionIDsInErrorState_ = formResponse_ ? QVKBugFormRules::questionsMissingAnswers(
                                                   *formResponse_, cachedVisibleQuestions_)
                                             : std::set<std::int64_t>{};
    tableView()->reloadData();
}

void QVKBugFormTableViewController::updateSubmitButtonState() {
    // Until a submission has been attempted the button stays as it is. From then on it is enabled
    // exactly while no visible question lacks a needed answer.
    if (!attemptedSubmission_ || !formResponse_) {
        return;
    }
    const bool valid =
        QVKBugFormRules::questionsMissingAnswers(*formResponse_, cachedVisibleQuestions_).empty();
    if (auto submit = submitButton()) {
        submit->setEnabled(valid);
    }
}

void QVKBugFormTableViewController::answerDidChangeForQuestion(
    const std::shared_ptr<QVKQuestion>& question) {
    if (!formResponse_ || !question) {
        return;
    }
    // Errors are only cleared here, never added: an answer emptied again is not flagged until the
    // next validateAllQuestions().
    if (questionIDsInErrorState_.count(question->ID()) != 0 && answerIsValidForQuestion(question)) {
        questionIDsInErrorState_.erase(question->ID());
    }
    const auto answer = formResponse_->answerForQuestionID(question->ID());
    // Nothing here sets the flag back, so a response that was filled in and then emptied still
    // counts as dirty. endCancel() saves a dirty response and deletes one that is not.
    if (!isDirty_ && answer && !answer->value().isNull()) {
        isDirty_ = true;
    }
    // The new answer may show or hide other questions, so the visible ones are worked out before
    // the submit button is judged by them.
    updateQuestionVisibility();
    updateSubmitButtonState();
    reloadKeepingSelection();
}

void QVKBugFormTableViewController::attachedFilesDidChange() {
    updateQuestionVisibility();
    reloadKeepingSelection();
}

void QVKBugFormTableViewController::reloadParent() {
    tableView()->reloadData();
}

void QVKBugFormTableViewController::reloadKeepingSelection() {
    auto table = tableView();
    // The selected row is read before the reload and put back after it, without animation or
    // scrolling.
    const auto selected = table->selectedRow();
    table->reloadData();
    if (selected) {
        table->selectRow(*selected, false, orvo::TableViewScrollPosition::none);
    }
}

bool QVKBugFormTableViewController::hasFileArea() const {
    return QVKBugFormRules::hasFileArea(cachedVisibleQuestions_);
}

// Runs the checks in order: missing answers stop the submission outright, missing required files
// can be overridden by the participant, and the privacy notice comes last. Each alert returns at
// once; the submission goes on only from one of its buttons.
void QVKBugFormTableViewController::beginPresubmissionCheck() {
    attemptedSubmission_ = true;
    validateAllQuestions();
    updateSubmitButtonState();
    if (!questionIDsInErrorState_.empty()) {
        showAlert("MISSING_ANSWERS_TITLE", "MISSING_ANSWERS_MESSAGE",
                  {{QVKTexts::localized("OK"), orvo::AlertAction::Style::cancel, nullptr}});
        return;
    }
    // Files are asked for only when a visible question gives the participant a place to add them.
    if (hasFileArea() && attachmentCollector_ &&
        attachmentCollector_->hasUnmetRequirementAttachments()) {
        Weak weak = self();
        showAlert("MISSING_REQ_FILES", "MISSING_REQ_FILES_MESSAGE",
                  {{QVKTexts::localized("ADD_FILES"), orvo::AlertAction::Style::standard,
                    [weak](orvo::AlertController&) {
                        onMain(weak, [](QVKBugFormTableViewController& editor) {
                            auto table = editor.tableView();
                            // Goes to the first row of the last section: with four sections that
                            // is row 0 of section 3. Both counts are checked first, because an
                            // empty table or section has no such row.
                            const std::size_t sections = table->numberOfSections();
                            if (sections > 0 && table->numberOfRows(sections - 1) > 0) {
                                table->scrollToRow({sections - 1, 0},
                                                   orvo::TableViewScrollPosition::top, true);
                            }
                        });
                    }},
                   {QVKTexts::localized("SUBMIT_WO_FILES"), orvo::AlertAction::Style::destructive,
                    [weak](orvo::AlertController&) {
                        if (auto editor = weak.lock()) {
                            editor->optOutAndSubmit();
                        }
                    }}});
        return;
    }
    checkLegalAndSubmit();
}

// Marks the required-files answer as opted out, then goes on to the privacy notice. Needs bugForm_
// and formResponse_ to be set.
void QVKBugFormTableViewController::optOutAndSubmit() {
    const auto zone = bugForm_->questionWithRole(kRequiredFileZoneRole);
    const auto answer = zone ? formResponse_->answerForQuestionID(zone->ID()) : nullptr;
    Weak weak = self();
    // The error is ignored on purpose of the flow: the submission goes on even if the opt-out
    // could not be recorded. Since onMain() queues the call, the next step runs after this method
    // has returned, also when there was no answer to opt out.
    const auto goOn = [weak](const std::optional<orvo::Error>&) {
        onMain(weak, [](QVKBugFormTableViewController& editor) { editor.checkLegalAndSubmit(); });
    };
    if (!answer) {
        goOn(std::nullopt);
        return;
    }
    QVKData::sharedInstance()->optOutAnswer(true, answer, goOn);
}

// The notice comes up until it has been accepted once. Submitting stores true, so later
// submissions skip the alert; cancelling stores false and sends nothing.
void QVKBugFormTableViewController::checkLegalAndSubmit() {
    const auto defaults = orvo::UserDefaults::standard();
    if (defaults->boolean(kSuppressPrivacyNotice)) {
        submit();
        return;
    }
    Weak weak = self();
    showAlert("SUBMISSION_PII_TITLE", "SUBMISSION_PII_MESSAGE",
              {{QVKTexts::localized("CANCEL"), orvo::AlertAction::Style::standard,
                [](orvo::AlertController&) {
                    (void)orvo::UserDefaults::standard()->set(kSuppressPrivacyNotice, false);
                }},
               {QVKTexts::localized("SUBMIT_BUTTON"), orvo::AlertAction::Style::standard,
                [weak](orvo::AlertController&) {
                    (void)orvo::UserDefaults::standard()->set(kSuppressPrivacyNotice, true);
                    if (auto editor = weak.lock()) {
                        editor->submit();
                    }
                }}});
}

// Only on a pad is a presented screen dismissed here; the submission follows on every device.
void QVKBugFormTableViewController::didAcceptPrivacyNotice() {
    if (orvo::Device::current().userInterfaceIdiom() == orvo::InterfaceIdiom::pad) {
        (void)dismiss(true);
    }
    submit();
}

void QVKBugFormTableViewController::didDeclinePrivacyNotice() {
    if (orvo::Device::current().userInterfaceIdiom() == orvo::InterfaceIdiom::pad) {
        (void)dismiss(true);
    }
}

// Packs the attached files, checks their size, hands the response to QVKData and closes the editor
// without waiting for the result. Without a response or a collector it does nothing.
void QVKBugFormTableViewController::submit() {
    if (!formResponse_ || !attachmentCollector_) {
        return;
    }
    showSpinner();
    // Opened before the files are packed, so that packing and sending are both covered if the app
    // goes to the background. Each path from here on has to end it: the size refusal does so
    // directly, the submission through its completion.
    const SubmissionTask task(orvo::formatString("%@", formResponse_->ID()));
    const auto zone = bugForm_->questionWithRole(kRequiredFileZoneRole);
    const auto zoneAnswer = zone ? formResponse_->answerForQuestionID(zone->ID()) : nullptr;
    const auto files = attachmentCollector_->allFileURLs();
    std::optional<orvo::Url> archive;
    // Stays null when there are no files, so the submission then gets no collector.
    std::shared_ptr<QVKAttachmentCollector> handedOn;
    if (!files.empty()) {
        archive = attachmentCollector_->archivesubmissionDirectoryWithFilerToken(std::nullopt);
        orvo::Array names;
        for (const auto& file : files) {
            names.emplace_back(file.lastPathComponent());
        }
        // The file zone's answer becomes the list of file names, without their directories. A form
        // without that question still sends its files.
        if (zoneAnswer) {
            zoneAnswer->setValues(names);
        }
        handedOn = attachmentCollector_;
    }
    QVK_LOG_DEBUG("compressed attachments available at: '%@'",
                  archive ? archive->path() : std::string("(null)"));
    const double size = QVKBugFormRules::archiveSize(
        archive ? std::optional<std::filesystem::path>(archive->path()) : std::nullopt);
    // Checked before anything is handed over, so an oversized archive never reaches
    // beginSubmissionForFormResponse().
    if (!QVKBugFormRules::uploadSizeIsAllowed(size, uploadSizeLimit_)) {
        showAlert("UPLOAD_SIZE_TOO_BIG", "UPLOAD_SIZE_TOO_BIG_MESSAGE",
                  {{"OK", orvo::AlertAction::Style::standard, nullptr}});
        // Removes only the archive packed for this attempt; the next attempt packs a new one.
        QVKAttachmentCollector::removeFile(*archive);
        // Nothing is sent: the cover comes down and the task ends, so the participant can
        // remove files and submit again.
        stopSpinner();
        task.end();
        return;
    }
    // The completion holds a copy of the task and nothing of the editor, which may be long gone
    // when the submission ends. It ends the task on success and on error alike.
    QVKData::sharedInstance()->beginSubmissionForFormResponse(
        formResponse_, handedOn, [task](const std::optional<orvo::Error>&) { task.end(); });
    if (whooshSoundID_ != 0) {
        (void)orvo::SystemSound::setCompletion(whooshSoundID_, QVKWhooshSoundDidFinish);
        (void)orvo::SystemSound::play(whooshSoundID_);
    }
    if (auto root = AppDelegate::rootSplitViewController()) {
        root->resetViewControllers();
    }
    // Held in a local so that the completion can use the collector without the editor.
    auto collector = attachmentCollector_;
    const bool withoutFiles = files.empty();
    dismissEditor([collector, withoutFiles] {
        // Without files the collector was not handed on, so its directory is deleted once the
        // editor is dismissed. With files the submission has the collector, and the directory must
        // be left alone.
        if (withoutFiles) {
            collector->deleteSubmissionDirectory();
        }
    });
}

// Cancels the form in one of three ways: with nothing loaded it just closes, with files attached
// it asks first because going on removes them, and otherwise it goes straight to endCancel().
void QVKBugFormTableViewController::dismissForm() {
    if (!formResponse_) {
        // Nothing was loaded: there is no draft to save or delete.
        dismissEditor(nullptr);
        return;
    }
    if (attachmentCollector_ && !attachmentCollector_->allFileURLs().empty()) {
        Weak weak = self();
        showAlert("CANCEL_FORM_W_FILES", "CANCEL_FORM_W_FILES_MESSAGE",
                  {{QVKTexts::localized("YES"), orvo::AlertAction::Style::destructive,
                    [weak](orvo::AlertController&) {
                        if (auto editor = weak.lock()) {
                            editor->cancelFiles();
                        }
                    }},
                   {QVKTexts::localized("NO"), orvo::AlertAction::Style::standard, nullptr}});
        return;
    }
    showSpinner();
    // The save or delete ends later, so the button is disabled to keep it from being pressed in
    // the meantime.
    if (auto right = navigationItem().rightBarButtonItem()) {
        right->setEnabled(false);
    }
    endCancel();
}

void QVKBugFormTableViewController::cancelFiles() {
    showSpinner();
    if (auto right = navigationItem().rightBarButtonItem()) {
        right->setEnabled(false);
    }
    // Loops over a copy of the rows, because removeAttachment() may change the collector's own
    // list. Attachments without a file URL have nothing to remove and are skipped.
    for (const auto& attachment :
         QVKAttachmentCollector::Rows(attachmentCollector_->attachments())) {
        if (attachment->fileURL()) {
            attachmentCollector_->removeAttachment(attachment);
        }
    }
    endCancel();
}

// A response that was changed is kept as a draft; one that was only opened is deleted. Either
// result is brought back to the main queue for cancelFinished(), and is dropped if the editor is
// gone.
void QVKBugFormTableViewController::endCancel() {
    Weak weak = self();
    auto done = [weak](const std::optional<orvo::Error>& error) {
        onMain(weak,
               [error](QVKBugFormTableViewController& editor) { editor.cancelFinished(error); });
    };
    auto data = QVKData::sharedInstance();
    if (isDirty_) {
        data->saveFormResponse(formResponse_, done);
    } else {
        data->deleteFormResponse(formResponse_, done);
    }
}

// A failed save or delete is only logged: the editor closes all the same, so the participant is
// not held in it.
void QVKBugFormTableViewController::cancelFinished(const std::optional<orvo::Error>& error) {
    if (error) {
        QVK_LOG_ERROR("Error While Dismissing Draft: %@", *error);
    }
    // A response whose completion was refused goes back to no stage and loses its upload, so no
    // old submission state stays with the draft.
    if (formResponse_->localSubmissionStage() == QVKSubmissionStageCompletionRefused) {
        auto data = QVKData::sharedInstance();
        data->updateFormResponse(formResponse_, QVKSubmissionStageNone);
        if (const auto upload = formResponse_->uploadTask()) {
            data->deleteUploadForTask(upload, nullptr);
        }
        auto stackView = stack();
        auto root = std::dynamic_pointer_cast<QVKRootSplitViewController>(
            stackView ? stackView->presentingViewController() : nullptr);
        auto first = root && !root->viewControllers().empty()
                         ? std::dynamic_pointer_cast<orvo::NavigationController>(
                               root->viewControllers().front())
                         : nullptr;
        // Takes the screen under the editor back one step, before the editor uncovers it. With two
        // screens on the stack one is popped; a single root screen stays.
        if (first && first->viewControllers().size() > 1) {
            (void)first->pop(false);
        }
    }
    dismissEditor(nullptr);
}

// Climbs from the editor through its containers to the outermost one, which is the screen that is
// presented or presents others. Without a parent this is the editor itself.
std::shared_ptr<orvo::ViewController> QVKBugFormTableViewController::stack() {
    std::shared_ptr<orvo::ViewController> outermost = shared_from_this();
    while (auto parent = orvo::ContainerLinks::parentOf(*outermost)) {
        outermost = parent;
    }
    return outermost;
}

void QVKBugFormTableViewController::present(const std::shared_ptr<orvo::AlertController>& alert) {
    auto over = stack();
    // Goes up to the topmost presented screen, since a screen that already presents another cannot
    // present the alert too.
    while (over->presentedViewController()) {
        over = over->presentedViewController();
    }
    afterTransitions(over, [over, alert] {
        const auto shown = over->present(alert, true);
        if (!shown) {
            QVK_LOG_ERROR("an alert could not be shown: %@", shown.error());
        }
    });
}

// Title and message are given as keys and localized here; the actions must come with their final
// titles.
void QVKBugFormTableViewController::showAlert(const std::string& titleKey,
                                              const std::string& messageKey,
                                              std::vector<orvo::AlertAction> actions) {
    auto alert = std::make_shared<orvo::AlertController>(QVKTexts::localized(titleKey),
                                                         QVKTexts::localized(messageKey));
    for (auto& action : actions) {
        (void)alert->addAction(std::move(action));
    }
    present(alert);
}

void QVKBugFormTableViewController::dismissEditor(std::function<void()> completion) {
    // The presenter is asked to dismiss, so anything shown over the editor goes with it. If the
    // editor is not presented, nothing happens and the completion is not called.
    auto presenter = stack()->presentingViewController();
    if (!presenter) {
        return;
    }
    afterTransitions(presenter, [presenter, completion = std::move(completion)]() mutable {
        const auto dismissed = presenter->dismiss(true, std::move(completion));
        if (!dismissed) {
            QVK_LOG_ERROR("the bug-form editor could not be dismissed: %@", dismissed.error());
        }
    });
}

// Fills one answer per pass and then schedules itself again, because each answer can make further
// questions visible. It stops when nothing is unanswered, when a pass could fill nothing, or when
// the editor is gone.
void QVKBugFormTableViewController::fillInAnswers() {
    attemptedSubmission_ = true;
    isDirty_ = true;
    const bool filled = fillOneAnswer();
    updateSubmitButtonState();
    const std::size_t unanswered = unansweredCount();
    QVK_LOG_DEBUG("Unanswered questions %ld", static_cast<long>(unanswered));
    if (unanswered == 0) {
        QVK_LOG_DEBUG("Ready To Submit");
        return;
    }
    if (!filled) {
        return;  // what is left cannot be filled in (no real choice, or another widget)
    }
    Weak weak = self();
    orvo::Queue::main()->asyncAfter(kFillRepeatDelay, [weak] {
        if (auto editor = weak.lock()) {
            // Brings in the questions that the last answer made visible, so this pass can fill
            // them.
            editor->updateQuestionVisibility();
            editor->tableView()->reloadData();
            editor->fillInAnswers();
        }
    });
}

// Fills the first blank visible question it can and returns true; false means that none was left
// to fill.
bool QVKBugFormTableViewController::fillOneAnswer() {
    if (!formResponse_) {
        return false;
    }
    for (const auto& [group, questions] : cachedVisibleQuestions_) {
        for (const auto& question : questions) {
            const auto type = QVKBugFormRules::answerType(*question);
            const auto answer = formResponse_->answerForQuestionID(question->ID());
            // Relies on the order of the type constants: those from kTextField to kCheckBox can be
            // filled, and those up to kTextArea take text. Questions already answered are passed
            // over, so repeated passes move forward.
            if (type < QVKBugFormRules::kTextField || type > QVKBugFormRules::kCheckBox ||
                !answer || !QVKStringIsBlank(answer->value())) {
                continue;
            }
            if (type <= QVKBugFormRules::kTextArea) {
                const orvo::DateFormatter formatter(orvo::DateFormatter::Style::Short,
                                                    orvo::DateFormatter::Style::Medium);
                answer->setValues(orvo::Array{
                    orvo::formatString("%@ QVK Auto Fill", formatter.string(orvo::Date::now()))});
                return true;
            }
            for (const auto& choice :
                 question->choices().value_or(std::vector<QVKQuestionChoice>{})) {
                // The prompt entry is no real answer, so the first choice after it is taken, also
                // for a check box question.
                if (!choice.isPrompt()) {
                    answer->setValues(orvo::Array{choice.value()});
                    return true;
                }
            }
            // A choice question without a real choice cannot be filled; the next one is tried.
        }
    }
    return false;
}

std::size_t QVKBugFormTableViewController::unansweredCount() {
    std::size_t count = 0;
    for (const auto& [group, questions] : cachedVisibleQuestions_) {
        for (const auto& question : questions) {
            // The file zone is left out because fillOneAnswer() never fills it; counted, it could
            // keep the total from reaching zero.
            if (QVKBugFormRules::answerType(*question) == QVKBugFormRules::kRequiredFileZone) {
                continue;
            }
            const auto answer = formResponse_->answerForQuestionID(question->ID());
            // Adds one for a missing or blank answer. With a file zone, one answered and one blank
            // question the result is 1.
            count += !answer || QVKStringIsBlank(answer->value());
        }
    }
    return count;
}
