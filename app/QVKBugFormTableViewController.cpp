// The editor's set-up, loading, sections and rows, loading cover and keyboard insets; answers,
// validation, submit and cancel are in QVKBugFormTableViewControllerSubmission.cpp.
#include "app/QVKBugFormTableViewController.h"

#include "app/QVKAttachmentTableCell.h"
#include "app/QVKBugFormDetailTableViewController.h"
#include "app/QVKBugFormTextTableViewController.h"
#include "app/QVKQuestionTableCell.h"
#include "app/QVKTexts.h"
#include "model/support/QVKLog.h"
#include "platform/core/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/SystemSound.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/VisualFormat.h"
#include "sync/QVKData.h"

namespace {

constexpr orvo::Color kDarkText{0, 0, 0, 1};
constexpr orvo::Color kGrey{0.5, 0.5, 0.5, 1};
constexpr orvo::Color kLightGrey{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
constexpr orvo::Color kWhite{1, 1, 1, 1};
// Added to the keyboard's height when the table's bottom inset is raised.
constexpr double kKeyboardGap = 8;

std::u16string text(const char* key) {
    return QVKTexts::utf16(QVKTexts::localized(key));
}

// Null means either that the key is absent or that its value is not a dictionary. The result
// points into the given properties and must not outlive them.
const orvo::Dictionary* member(const orvo::Dictionary& properties, const char* key) {
    const auto found = properties.find(key);
    return found != properties.end() ? found->second.dictionary() : nullptr;
}

}  // namespace

QVKBugFormTableViewController::QVKBugFormTableViewController(orvo::Dictionary properties)
    : TableViewController(orvo::TableViewStyle::grouped),
      properties_(std::move(properties)),
      splitDelegate_(std::make_shared<QVKBugFormSplitViewDelegate>()) {
    // The selection is cleared in viewWillAppear below instead, without animation.
    setClearsSelectionOnViewWillAppear(false);
}

QVKBugFormTableViewController::~QVKBugFormTableViewController() = default;

// Needs the editor to be owned by a shared_ptr already, so it must not be called from the
// constructor.
std::shared_ptr<QVKBugFormTableViewController> QVKBugFormTableViewController::self() {
    return std::static_pointer_cast<QVKBugFormTableViewController>(shared_from_this());
}

// Sets up what the later callbacks take for granted: attachmentRows_ is used without a null test
// in row selection, and both cell identifiers must be registered before a row is built. No data is
// loaded here; that starts in viewWillAppear.
void QVKBugFormTableViewController::viewDidLoad() {
    attachmentRows_ = QVKBugFormAttachmentRows::make(self());
    registerForKeyboardNotifications();
    isDirty_ = false;
    attemptedSubmission_ = false;
    setUpButtons();
    navigationItem().setTitle(text("CREATE_FEEDBACK"));
    navigationItem().setBackBarButtonItem(
        std::make_shared<orvo::BarButtonItem>(text("Back"), orvo::BarButtonItem::Style::plain));
    auto table = tableView();
    // Rows take their height from their content, since answers can run over several lines; 80 is
    // the estimate for rows not yet measured.
    table->setRowHeight(orvo::kTableViewAutomaticDimension);
    table->setEstimatedRowHeight(80);
    table->setEstimatedSectionFooterHeight(0);
    table->setSectionFooterHeight(orvo::kTableViewAutomaticDimension);
    questionIDsInErrorState_.clear();
    // Without lists every section has no rows until a response arrives.
    cachedVisibleQuestions_.clear();
    // The layout is copied and captured by value, so the cell factory does not depend on the
    // editor's lifetime. A missing layout becomes an empty dictionary.
    const orvo::Dictionary prototype = member(properties_, kQuestionCell)
                                           ? *member(properties_, kQuestionCell)
                                           : orvo::Dictionary{};
    table->registerCell(kQuestionCell, [prototype](const std::string& identifier) {
        return QVKQuestionTableCell::fromLayout(identifier, prototype);
    });
    table->registerCell(kAttachmentCell, [](const std::string& identifier) {
        return std::make_shared<QVKAttachmentTableCell>(orvo::TableViewCellStyle::standard,
                                                        identifier);
    });
    loadWhooshSound();
}

void QVKBugFormTableViewController::setUpButtons() {
    // A title in the properties is itself a key for the localized texts, not the text to show.
    // Without "submitTitle", or when it is not a text, the key SUBMIT_BUTTON is looked up.
    const auto title = [this](const char* key, const char* fallback) {
        const auto found = properties_.find(key);
        const std::string* name = found != properties_.end() ? found->second.text() : nullptr;
        return text(name ? name->c_str() : fallback);
    };
    // The handlers hold the editor weakly, because it reaches these buttons through its navigation
    // item and a strong capture would close a reference cycle.
    std::weak_ptr<QVKBugFormTableViewController> weak = self();
    auto submit = std::make_shared<orvo::BarButtonItem>(title("submitTitle", "SUBMIT_BUTTON"),
                                                        orvo::BarButtonItem::Style::done);
    submit->setTargetAction(this, "beginPresubmissionCheck:", [weak](orvo::BarButtonItem&) {
        if (auto editor = weak.lock()) {
            editor->beginPresubmissionCheck();
        }
    });
    // There is nothing to submit yet; projectDetailsArrived enables the button once the response
    // and its project are loaded.
    submit->setEnabled(false);
    auto cancel = std::make_shared<orvo::BarButtonItem>(title("cancelTitle", "CANCEL"));
    cancel->setTargetAction(this, "dismiss:", [weak](orvo::BarButtonItem&) {
        if (auto editor = weak.lock()) {
            editor->dismissForm();
        }
    });
    navigationItem().setRightBarButtonItem(submit);
    navigationItem().setLeftBarButtonItem(cancel);
    submitButton_ = submit;
}

// The sound is optional. Without the resource the method returns and leaves the identifier alone,
// and a failed creation stores 0.
void QVKBugFormTableViewController::loadWhooshSound() {
    const auto bundle = orvo::Bundle::main();
    const auto file = bundle ? bundle->urlForResource("whoosh", "caf") : std::nullopt;
    if (!file) {
        return;
    }
    const auto sound = orvo::SystemSound::create(file->path());
    whooshSoundID_ = sound ? *sound : 0;
}

// Runs on the first appearance and again on each return from an answer editor, so each step here
// must bear repeating.
void QVKBugFormTableViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    // Applies only when the stack is a split view; the editor keeps the delegate object in
    // splitDelegate_.
    if (auto split = std::dynamic_pointer_cast<orvo::SplitViewController>(stack())) {
        split->setPreferredDisplayMode(orvo::SplitViewController::DisplayMode::allVisible);
        split->setDelegate(splitDelegate_);
    }
    auto table = tableView();
    if (const auto selected = table->selectedRow()) {
        table->deselectRow(*selected, false);
    }
    // The extra button depends on a user default. The toolbar is revealed only when the parent is
    // a navigation controller.
    if (orvo::UserDefaults::standard()->boolean("showsAutoFillButton")) {
        std::weak_ptr<QVKBugFormTableViewController> weak = self();
        auto fill = std::make_shared<orvo::BarButtonItem>(u"Fill in all answers");
        fill->setTargetAction(this, "fillInAnswers", [weak](orvo::BarButtonItem&) {
            if (auto editor = weak.lock()) {
                editor->fillInAnswers();
            }
        });
        setToolbarItems({fill});
        if (auto navigation = std::dynamic_pointer_cast<orvo::NavigationController>(
                orvo::ContainerLinks::parentOf(*this))) {
            navigation->setToolbarHidden(false, true);
        }
    }
    // A response that is already loaded ends the method here. Without this, returning from an
    // answer editor would start a new load and replace the response being edited.
    if (formResponse_) {
        return;
    }
    // When both seeds are set, the bug form wins and a new response is made.
    if (seedBugForm_) {
        newResponseForBugForm(seedBugForm_);
    } else if (seedFormResponse_) {
        startWithFormResponse(seedFormResponse_);
    }
}

// Sections follow the order of the form's groups. The result is null without a form or for a
// section past the end.
std::shared_ptr<QVKQuestionGroup> QVKBugFormTableViewController::questionGroupForSection(
    std::size_t section) {
    if (!bugForm_) {
        return nullptr;
    }
    const auto groups = bugForm_->questionGroups();
    return section < groups.size() ? groups[section] : nullptr;
}

// Works in a chain: refresh the form, create a response for it, move to the main queue, take the
// response over, then load the project. The loading cover stays up through all of it and is
// removed by projectDetailsArrived or loadingFailed.
void QVKBugFormTableViewController::newResponseForBugForm(
    const std::shared_ptr<QVKBugForm>& bugForm) {
    showSpinner();
    std::weak_ptr<QVKBugFormTableViewController> weak = self();
    auto data = QVKData::sharedInstance();
    // The outcome of the refresh is not examined; the response is requested for the form handed
    // back, and the result of that request decides. Capturing data keeps the object alive until
    // the callback has run.
    data->refreshBugForm(bugForm, [weak, data](const std::shared_ptr<QVKBugForm>& form,
                                               const std::optional<orvo::Error>&) {
        data->newFormResponseForBugForm(
            form, [weak](const std::shared_ptr<QVKFormResponse>& response,
                         const std::optional<orvo::Error>& error) {
                // The editor is locked inside the main-queue block, so it stays alive for the
                // whole block, and a result that comes after it has gone is dropped.
                orvo::Queue::main()->async([weak, response, error] {
                    auto editor = weak.lock();
                    if (!editor) {
                        return;
                    }
                    // A missing response counts as a failure even without an error, and the
                    // no-draft error then stands in for it.
                    if (error || !response) {
                        editor->loadingFailed(error.value_or(
                            orvo::Error{QVKSubmissionErrorDomain, QVKSubmissionErrorNoDraft, {}}));
                        return;
                    }
                    editor->initializeFormResponse(response);
                    const auto form = response->bugForm();
                    editor->refreshProjectDetailsForProject(form ? form->project() : nullptr);
                });
            });
    });
}

void QVKBugFormTableViewController::startWithFormResponse(
    const std::shared_ptr<QVKFormResponse>& response) {
    // A response that existed before counts as changed from the start, while a new one keeps the
    // false set in viewDidLoad.
    isDirty_ = true;
    showSpinner();
    const auto form = response->bugForm();
    // The project is taken from the response before the refresh and used after it. The path for a
    // new response reads it from the finished response instead.
    const auto project = form ? form->project() : nullptr;
    std::weak_ptr<QVKBugFormTableViewController> weak = self();
    QVKData::sharedInstance()->refreshFormResponse(
        response, [weak, project](const std::shared_ptr<QVKFormResponse>& refreshed,
                                  const std::optional<orvo::Error>& error) {
            orvo::Queue::main()->async([weak, project, refreshed, error] {
                auto editor = weak.lock();
                if (!editor) {
                    return;
                }
                if (error || !refreshed) {
                    editor->loadingFailed(error.value_or(
                        orvo::Error{QVKSubmissionErrorDomain, QVKSubmissionErrorNoDraft, {}}));
                    return;
                }
                editor->initializeFormResponse(refreshed);
                editor->refreshProjectDetailsForProject(project);
            });
        });
}

// The cover goes first, because it also blocks touches on the table. The submit button is left as
// it is.
void QVKBugFormTableViewController::loadingFailed(const orvo::Error& error) {
    QVK_LOG_ERROR("%@", error.description());
    stopSpinner();
    showAlert("ERROR", "FORM_LOADING_FAILED_MESSAGE",
              {{QVKTexts::localized("OK"), orvo::AlertAction::Style::cancel, nullptr}});
}

// From here on the form's groups appear as sections and viewWillAppear stops loading. The lists
// start empty, so the sections have no rows until updateQuestionVisibility fills them.
void QVKBugFormTableViewController::initializeFormResponse(
    const std::shared_ptr<QVKFormResponse>& response) {
    formResponse_ = response;
    bugForm_ = response->bugForm();
    cachedVisibleQuestions_ =
        bugForm_ ? QVKBugFormRules::emptyLists(*bugForm_) : QVKVisibleQuestions{};
    questionIDsInErrorState_.clear();
}

void QVKBugFormTableViewController::refreshProjectDetailsForProject(
    const std::shared_ptr<QVKProject>& project) {
    // Without a project there are no file requirements to work from, so this ends like any other
    // failed load.
    if (!project) {
        QVK_LOG_ERROR("Bug Form Editor is trying to refresh null project");
        loadingFailed(orvo::Error{QVKSubmissionErrorDomain, QVKSubmissionErrorNoDraft, {}});
        return;
    }
    // In the loading chain the cover is still up and this call changes nothing; it matters when
    // the method is called by itself.
    showSpinner();
    std::weak_ptr<QVKBugFormTableViewController> weak = self();
    QVKData::sharedInstance()->refreshProjectDetailsForProject(
        project, [weak](const std::shared_ptr<QVKProject>& refreshed,
                        const std::optional<orvo::Error>& error) {
            orvo::Queue::main()->async([weak, refreshed, error] {
                auto editor = weak.lock();
                if (!editor) {
                    return;
                }
                if (error) {
                    editor->loadingFailed(*error);
                    return;
                }
                // The project can still be null here when no error was given; the next step allows
                // for that.
                editor->projectDetailsArrived(refreshed);
            });
        });
}

void QVKBugFormTableViewController::projectDetailsArrived(
    const std::shared_ptr<QVKProject>& project) {
    // The project must be set first, since filePredicatesForProject takes its store context from
    // the response's project.
    formResponse_->setProject(project);
    const auto predicates = filePredicatesForProject();
    if (project) {
        project->setFilePredicates(
            QVKObjectSet<QVKFilePredicate>(predicates.begin(), predicates.end()));
    }
    const auto requirements = formResponse_->fileRequirements();
    // The collector must exist before the table reloads, because attachment sections count and
    // build their rows from it.
    attachmentCollector_ = QVKAttachmentCollector::initWithRequirements(
        std::vector<std::shared_ptr<QVKFileRequirement>>(requirements.begin(), requirements.end()));
    attachmentCollector_->setDelegate(self());
    stopSpinner();
    if (auto submit = submitButton()) {
        submit->setEnabled(true);
    }
    reloadQuestions();
    tableView()->reloadData();
}

std::vector<std::shared_ptr<QVKFilePredicate>>
QVKBugFormTableViewController::filePredicatesForProject() {
    // Two projects are involved: the form's project is what the predicates are matched against,
    // and the response's project supplies the context to search in. If either is missing, the
    // result is empty.
    const auto form = formResponse_ ? formResponse_->bugForm() : nullptr;
    const auto formProject = form ? form->project() : nullptr;
    const auto project = formResponse_ ? formResponse_->project() : nullptr;
    const auto context = project ? project->context() : nullptr;
    if (!formProject || !context) {
        return {};
    }
    const auto found = context->fetch(orvo::store::FetchRequest(
        "FilePredicate", orvo::store::any("project") == formProject->objectID()));
    // A failed fetch is logged and then looks to the caller like a project without predicates.
    if (!found.ok()) {
        QVK_LOG_ERROR("Fetch request error %@", found.error());
        return {};
    }
    std::vector<std::shared_ptr<QVKFilePredicate>> predicates;
    for (const auto& object : *found) {
        if (auto predicate = std::dynamic_pointer_cast<QVKFilePredicate>(object)) {
            predicates.push_back(predicate);
        }
    }
    return predicates;
}

// The order matters: settling can empty answers, so the file requirements and the submit button
// are updated from the settled state. The collector is still null before the project details have
// arrived.
void QVKBugFormTableViewController::updateQuestionVisibility() {
    if (!bugForm_ || !formResponse_) {
        return;
    }
    QVKBugFormRules::settleVisibility(*bugForm_, *formResponse_, cachedVisibleQuestions_);
    if (attachmentCollector_) {
        attachmentCollector_->updateRequirements(formResponse_->fileRequirements());
    }
    updateSubmitButtonState();
}

// One shown file-zone question turns its whole section into a list of attachments. A file zone
// hidden by its condition does not count, so this can change as answers change.
bool QVKBugFormTableViewController::showsAttachments(std::size_t section) const {
    const auto groups =
        bugForm_ ? bugForm_->questionGroups() : std::vector<std::shared_ptr<QVKQuestionGroup>>{};
    if (section >= groups.size()) {
        return false;
    }
    const auto found = cachedVisibleQuestions_.find(groups[section]->ID());
    if (found == cachedVisibleQuestions_.end()) {
        return false;
    }
    // hasFileArea takes a map, so the group's list is passed as a map with one entry.
    return QVKBugFormRules::hasFileArea({{found->first, found->second}});
}

std::size_t QVKBugFormTableViewController::numberOfSections(orvo::TableView&) {
    return formResponse_ && bugForm_ ? bugForm_->questionGroups().size() : 0;
}

std::size_t QVKBugFormTableViewController::numberOfRowsInSection(orvo::TableView&,
                                                                 std::size_t section) {
    const auto group = questionGroupForSection(section);
    // A missing group and a group without a list both give end(), so one test covers the two.
    const auto found =
        group ? cachedVisibleQuestions_.find(group->ID()) : cachedVisibleQuestions_.end();
    if (found == cachedVisibleQuestions_.end()) {
        return 0;
    }
    // The section counts attachments in place of questions: three questions, one of them a file
    // zone, and two attachments give 2 rows.
    if (showsAttachments(section)) {
        return attachmentCollector_ ? attachmentCollector_->attachments().size() : 0;
    }
    return found->second.size();
}

std::shared_ptr<orvo::TableViewCell> QVKBugFormTableViewController::cellForRow(
    orvo::TableView&, orvo::IndexPath indexPath) {
    if (showsAttachments(indexPath.section)) {
        return attachmentCellForRow(indexPath);
    }
    // The group is used without a null test. This holds because a section without a group reports
    // no rows and so is never asked for a cell.
    const auto group = questionGroupForSection(indexPath.section);
    const auto& list = cachedVisibleQuestions_[group->ID()];
    return createQuestionCellWith(list.at(indexPath.row), indexPath);
}

std::shared_ptr<orvo::TableViewCell> QVKBugFormTableViewController::attachmentCellForRow(
    orvo::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<QVKAttachmentTableCell>(
        tableView()->dequeueReusableCell(kAttachmentCell));
    // The collector cannot be null here, since the row count is 0 without one; at() throws for a
    // row beyond the attachments.
    const auto& attachment = attachmentCollector_->attachments().at(indexPath.row);
    cell->textLabel()->setText(QVKTexts::utf16(attachment->displayName().value_or("")));
    cell->setAttachmentType(attachment->attachmentType());
    cell->setGatherState(attachment->gatherState());
    attachmentRows_->configureCell(*cell, indexPath);
    return cell;
}

std::optional<std::u16string> QVKBugFormTableViewController::titleForHeader(orvo::TableView&,
                                                                            std::size_t section) {
    const auto group = questionGroupForSection(section);
    const auto title = group ? group->title() : std::nullopt;
    return title ? std::optional(QVKTexts::utf16(*title)) : std::nullopt;
}

std::optional<std::u16string> QVKBugFormTableViewController::titleForFooter(orvo::TableView&,
                                                                            std::size_t section) {
    const std::size_t groups = bugForm_ ? bugForm_->questionGroups().size() : 0;
    // The test for 0 comes first because the count is unsigned and 0 - 1 would wrap to a huge
    // number. With three groups only section 2 has the footer.
    if (groups == 0 || section != groups - 1) {
        return std::nullopt;
    }
    return text("SHORT_SUBMISSION_PII_MESSAGE");
}

void QVKBugFormTableViewController::willDisplayHeader(orvo::TableView& table,
                                                      orvo::TableViewHeaderFooterView& header,
                                                      std::size_t section) {
    // Puts the group's title into the header as it is written, or an empty text when it has none.
    header.textLabel()->setText(titleForHeader(table, section).value_or(u""));
}

// Fills a reused cell from the question and its current answer. The answer type decides how the
// value becomes text: a real answer is dark, a placeholder grey. Either label may be missing from
// the layout, so each use tests for it.
std::shared_ptr<orvo::TableViewCell> QVKBugFormTableViewController::createQuestionCellWith(
    const std::shared_ptr<QVKQuestion>& question, orvo::IndexPath) {
    auto cell = std::dynamic_pointer_cast<QVKQuestionTableCell>(
        tableView()->dequeueReusableCell(kQuestionCell));
    auto questionLabel = cell->questionLabel();
    auto answerLabel = cell->answerLabel();
    if (questionLabel) {
        questionLabel->setText(QVKTexts::utf16(question->text().value_or("")));
        questionLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    if (answerLabel) {
        answerLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    // Set on every build, in both directions, because a reused cell may still carry the mark of
    // another question.
    cell->setShowError(questionIDsInErrorState_.count(question->ID()) != 0);
    const auto answer = formResponse_->answerForQuestionID(question->ID());
    const orvo::Value value = answer ? answer->value() : orvo::Value();
    const auto show = [&answerLabel](std::u16string shown, orvo::Color colour) {
        if (answerLabel) {
            answerLabel->setText(std::move(shown));
            answerLabel->setTextColor(colour);
        }
    };
    // The prompt choice, which the picker leaves out of its rows, lends its title as the
    // placeholder. The general text is used only when no choice is a prompt.
    const auto promptOrPlaceholder = [&question]() -> std::u16string {
        for (const auto& choice : question->choices().value_or(std::vector<QVKQuestionChoice>{})) {
            if (choice.isPrompt()) {
                return QVKTexts::utf16(choice.title().value_or(""));
            }
        }
        return text("CHOICE_ANSWER_PLACHEHOLDER");
    };
    switch (QVKBugFormRules::answerType(*question)) {
        case QVKBugFormRules::kTextField:
        case QVKBugFormRules::kTextArea:
            // Tests for empty, not blank: a text of spaces is displayed as an answer, although
            // QVKStringIsBlank counts it as missing.
            if (value.text() && !value.text()->empty()) {
                show(QVKTexts::utf16(*value.text()), kDarkText);
            } else {
                show(text("TEXT_ANSWER_PLACEHOLDER"), kGrey);
            }
            break;
        case QVKBugFormRules::kCheckBox: {
            const orvo::Array values =
                answer ? answer->values().value_or(orvo::Array{}) : orvo::Array{};
            if (!values.empty()) {
                std::string lines;
                for (const auto& each : values) {
                    // The line break goes before each line but the first, so the titles Red and
                    // Blue give "• Red", a line break and "• Blue". A value that matches no choice
                    // keeps its bullet with no text.
                    lines += (lines.empty() ? "" : "\n") + std::string("• ") +
                             textForAnswer(each, *question).value_or("");
                }
                show(QVKTexts::utf16(lines), kDarkText);
            } else if (const auto placeholder = question->placeholder()) {
                show(QVKTexts::utf16(*placeholder), kGrey);
            } else {
                show(text("CHOICE_ANSWER_PLACHEHOLDER"), kGrey);
            }
            break;
        }
        case QVKBugFormRules::kPopup:
        case QVKBugFormRules::kRadioButton:
            // A null value and a value that no longer matches a choice both fall through to the
            // prompt.
            if (const auto title = textForAnswer(value, *question)) {
                show(QVKTexts::utf16(*title), kDarkText);
            } else {
                show(promptOrPlaceholder(), kGrey);
            }
            break;
        default:
            break;
    }
    // A tap finds its question through the cell, so a cell without this would ignore taps.
    cell->setQuestion(question);
    // The labels are laid out after their texts are set, so that their wrapping widths fit, and
    // the content view follows because its height depends on them.
    for (const auto& label : {questionLabel, answerLabel}) {
        if (label) {
            label->layoutSubviews();
        }
    }
    cell->contentView()->layoutIfNeeded();
    return cell;
}

// Compares exactly, including case, and only text values can match. The first match ends the
// search, so the result is also empty when that choice has no title.
std::optional<std::string> QVKBugFormTableViewController::textForAnswer(
    const orvo::Value& answerOrValue, QVKQuestion& question) {
    const std::string* wanted = answerOrValue.text();
    if (!wanted) {
        return std::nullopt;
    }
    for (const auto& choice : question.choices().value_or(std::vector<QVKQuestionChoice>{})) {
        if (const std::string* value = choice.value().text(); value && *value == *wanted) {
            return choice.title();
        }
    }
    return std::nullopt;
}

void QVKBugFormTableViewController::didSelectRow(orvo::TableView& table,
                                                 orvo::IndexPath indexPath) {
    // Done for every tap, whichever kind of row it hits, before anything new can open.
    attachmentRows_->clearDocController();
    if (showsAttachments(indexPath.section)) {
        attachmentRows_->didSelectRow(indexPath);
        return;
    }
    // The question comes from the tapped cell, not from the list of shown questions; a row whose
    // cell is not available is ignored.
    auto cell = std::dynamic_pointer_cast<QVKQuestionTableCell>(table.cellForRow(indexPath));
    if (!cell || !cell->question()) {
        return;
    }
    const char* transition = nullptr;
    switch (QVKBugFormRules::answerType(*cell->question())) {
        case QVKBugFormRules::kTextField:
        case QVKBugFormRules::kTextArea:
            transition = kTextPresentation;
            break;
        case QVKBugFormRules::kPopup:
        case QVKBugFormRules::kRadioButton:
        case QVKBugFormRules::kCheckBox:
            transition = kDetailPresentation;
            break;
        default:
            return;
    }
    // The cell travels as the sender, and prepareForSegue reads the question from it. A transition
    // that fails is logged and the editor stays as it was.
    auto performed = orvo::Storyboard::performSegue(shared_from_this(), transition, cell);
    if (!performed) {
        QVK_LOG_ERROR("%@", performed.error().description());
    }
}

namespace {

// Hands the answer, the question and the editor to an answer editor of that class, in that
// order; false when the screen is of another class.
template <class Child>
bool handOver(const std::shared_ptr<orvo::ViewController>& screen, QVKFormResponse& response,
              const std::shared_ptr<QVKQuestion>& question,
              const std::shared_ptr<QVKBugFormChildViewControllerDelegate>& delegate) {
    auto child = std::dynamic_pointer_cast<Child>(screen);
    if (!child) {
        return false;
    }
    // The child gets the response's own answer object and edits it in place, so no value has to be
    // passed back. The answer may be null, and the choice picker then ignores taps.
    child->setAnswer(response.answerForQuestionID(question->ID()));
    child->setQuestion(question);
    child->setDelegate(delegate);
    return true;
}

}  // namespace

// The sender is cast without a check, so a transition with a sender other than a question cell or
// null must not reach this method.
void QVKBugFormTableViewController::prepareForSegue(const orvo::Segue& segue) {
    // The editor's own transitions carry the question row that was tapped.
    auto questionCell = std::static_pointer_cast<QVKQuestionTableCell>(segue.sender);
    // The destination may be the answer editor itself or a navigation controller around it; both
    // are reduced to the screen that does the editing.
    auto navigation = std::dynamic_pointer_cast<orvo::NavigationController>(segue.destination);
    auto top = navigation ? navigation->topViewController() : segue.destination;
    if (!questionCell || !questionCell->question() || !formResponse_) {
        return;
    }
    const auto& question = questionCell->question();
    if (segue.identifier == kTextPresentation) {
        handOver<QVKBugFormTextTableViewController>(top, *formResponse_, question, self());
    } else if (segue.identifier == kDetailPresentation) {
        handOver<QVKBugFormDetailTableViewController>(top, *formResponse_, question, self());
    }
}

void QVKBugFormTableViewController::showSpinner() {
    // One cover at a time: repeated calls during the loading chain do nothing, so a single
    // stopSpinner is enough.
    if (loadingView()) {
        return;
    }
    auto table = tableView();
    table->setUserInteractionEnabled(false);
    // The cover starts at the top of the table's content, so a table scrolled down is first
    // brought back to the top.
    if (table->contentOffset().y > 0) {
        table->setContentOffset({0, 0}, false);
    }
    auto cover = std::make_shared<orvo::View>(table->bounds());
    cover->setBackgroundColor(kWhite);
    cover->setTranslatesAutoresizingMaskIntoConstraints(false);
    table->addSubview(cover);
    const orvo::LayoutViews views{{"v", cover}, {"table", table}};
    // The first two rules pin the cover to the table's edges and the last two give it the table's
    // size. A format that yields no rules is skipped.
    for (const char* format : {"V:|[v]|", "H:|[v]|", "V:[v(==table)]", "H:[v(==table)]"}) {
        if (auto rules = orvo::constraintsWithVisualFormat(format, {}, views)) {
            table->addConstraints(*rules);
        }
    }
    loadingView_ = cover;
    auto wheel =
        std::make_shared<orvo::ActivityIndicatorView>(orvo::ActivityIndicatorStyle::whiteLarge);
    wheel->setColor(kLightGrey);
    wheel->setCenter(cover->bounds().center());
    cover->addSubview(wheel);
    wheel->startAnimating();
}

// Also works when no cover is up; touches are then simply allowed again.
void QVKBugFormTableViewController::stopSpinner() {
    auto table = tableView();
    table->setUserInteractionEnabled(true);
    if (auto cover = loadingView()) {
        // Loops over a copy, because removing a constraint changes the table's own list during the
        // walk.
        for (const auto& constraint : std::vector(table->constraints())) {
            // The cover can stand on either side of a constraint, so both ends are compared.
            if (constraint->first.lock() == cover || constraint->second.lock() == cover) {
                table->removeConstraint(constraint);
            }
        }
        cover->removeFromSuperview();
    }
    loadingView_.reset();
}

// Both handlers run on the main queue and hold the editor weakly, so the notification centre does
// not keep it alive.
void QVKBugFormTableViewController::registerForKeyboardNotifications() {
    std::weak_ptr<QVKBugFormTableViewController> weak = self();
    const auto& centre = orvo::NotificationCenter::defaultCenter();
    keyboardShown_ =
        centre->addObserver(orvo::kKeyboardDidShowNotification, nullptr, orvo::Queue::main(),
                            [weak](const orvo::Notification& notification) {
                                if (auto editor = weak.lock()) {
                                    editor->keyboardWasShown(notification);
                                }
                            });
    keyboardHiding_ =
        centre->addObserver(orvo::kKeyboardWillHideNotification, nullptr, orvo::Queue::main(),
                            [weak](const orvo::Notification& notification) {
                                if (auto editor = weak.lock()) {
                                    editor->keyboardWillBeHidden(notification);
                                }
                            });
}

void QVKBugFormTableViewController::keyboardWasShown(const orvo::Notification& notification) {
    auto table = tableView();
    const double height = orvo::Keyboard::frameBegin(notification).size.height;
    auto inset = table->contentInset();
    // With a keyboard 216 high and no inset before, the bottom becomes 216 + 8 + 0 = 224.
    inset.bottom = height + kKeyboardGap + inset.bottom;
    table->setContentInset(inset);
    auto indicators = table->scrollIndicatorInsets();
    // The scroll indicators take the same bottom value, so they end where the visible rows end.
    indicators.bottom = inset.bottom;
    table->setScrollIndicatorInsets(indicators);
    std::weak_ptr<QVKBugFormTableViewController> weak = self();
    // The scroll is queued to run after this method has finished with the insets, and the selected
    // row is read only then. The editor may be gone by that time, so it is locked again.
    orvo::Queue::main()->async([weak] {
        auto editor = weak.lock();
        auto table = editor ? editor->tableView() : nullptr;
        if (const auto selected = table ? table->selectedRow() : std::nullopt) {
            table->scrollToRow(*selected, orvo::TableViewScrollPosition::none, true);
        }
    });
}

void QVKBugFormTableViewController::keyboardWillBeHidden(const orvo::Notification&) {
    auto table = tableView();
    auto inset = table->contentInset();
    // The bottom inset is set to 0 and not reduced by the keyboard's height, so no earlier value
    // is restored.
    inset.bottom = 0;
    table->setContentInset(inset);
    auto indicators = table->scrollIndicatorInsets();
    indicators.bottom = 0;
    table->setScrollIndicatorInsets(indicators);
}

bool QVKBugFormTableViewController::canEditRow(orvo::TableView&, orvo::IndexPath indexPath) {
    // attachmentRows_ is asked only about attachment sections; question rows can never be edited
    // this way.
    return showsAttachments(indexPath.section) && attachmentRows_->canEditRow(indexPath);
}

void QVKBugFormTableViewController::commitEditingStyle(orvo::TableView&,
                                                       orvo::TableViewCellEditingStyle style,
                                                       orvo::IndexPath indexPath) {
    // The same test as in canEditRow, since in a question section the row number would not name an
    // attachment.
    if (showsAttachments(indexPath.section)) {
        attachmentRows_->commitEditingStyle(style, indexPath);
    }
}
