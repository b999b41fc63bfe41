/*
 * Handles what happens in the editor's attachment rows, looking each attachment up by row in the
 * editor's collector. A gather runs from the cell's button through the collector to gatherEnded; a
 * selection opens the picker, an alert, a folder or a preview. The preview carries its index path
 * as annotation, from which the delegate callbacks find the row again. The editor is held weakly
 * and locked anew in each method, so callbacks arriving after it has gone change nothing. State
 * that lasts as long as a preview is cleared in didEndPreview.
 */
#include "app/QVKBugFormAttachmentRows.h"

#include "app/QVKBugFormAttachmentPreview.h"
#include "app/QVKBugFormFileBrowserTableViewController.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/QVKImagePickerController.h"
#include "app/QVKTexts.h"
#include "model/support/QVKLog.h"
#include "platform/core/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"

namespace {

// Starts at the screen's parent and climbs until it meets the nearest split view; null when no
// ancestor is one.
std::shared_ptr<orvo::SplitViewController> splitViewOf(const orvo::ViewController& screen) {
    for (auto at = orvo::ContainerLinks::parentOf(screen); at;
         at = orvo::ContainerLinks::parentOf(*at)) {
        if (auto split = std::dynamic_pointer_cast<orvo::SplitViewController>(at)) {
            return split;
        }
    }
    return nullptr;
}

// Screens over the editor are presented by its bug-form stack, else by the editor.
std::shared_ptr<orvo::ViewController> presenterFor(orvo::ViewController& editor) {
    if (auto split = splitViewOf(editor)) {
        return split;
    }
    return editor.shared_from_this();
}

}  // namespace

std::shared_ptr<QVKBugFormAttachmentRows> QVKBugFormAttachmentRows::make(
    std::weak_ptr<QVKBugFormTableViewController> editor) {
    // The constructor is private, so make_shared cannot reach it. The object must be owned by a
    // shared_ptr, because shared_from_this and weak_from_this are used for delegates and
    // callbacks.
    return std::shared_ptr<QVKBugFormAttachmentRows>(
        new QVKBugFormAttachmentRows(std::move(editor)));
}

// Only the row counts, not the section. Null means that the editor or its collector is gone or
// that the row is past the end: with three attachments, row 3 gives null.
std::shared_ptr<QVKAttachment> QVKBugFormAttachmentRows::attachmentAt(
    orvo::IndexPath indexPath) const {
    const auto editor = editor_.lock();
    const auto collector = editor ? editor->attachmentCollector() : nullptr;
    if (!collector || indexPath.row >= collector->attachments().size()) {
        return nullptr;
    }
    return collector->attachments()[indexPath.row];
}

void QVKBugFormAttachmentRows::configureCell(QVKAttachmentTableCell& cell,
                                             orvo::IndexPath indexPath) {
    cell.setSelectionStyle(orvo::TableViewCellSelectionStyle::none);
    // Cleared first, so that a reused cell does not keep the gather function of the row it showed
    // before.
    cell.setGatherFunction(nullptr);
    const auto attachment = attachmentAt(indexPath);
    if (attachment && attachment->attachmentType() == QVKAttachment::kExtensionRequirement) {
        std::weak_ptr<QVKBugFormAttachmentRows> weakSelf = weak_from_this();
        // The function keeps the index path, not the attachment, so a tap gathers whatever stands
        // at that row by then. The weak reference keeps the cell from prolonging the life of these
        // rows.
        cell.setGatherFunction([weakSelf, indexPath] {
            if (auto self = weakSelf.lock()) {
                self->gatherAttachmentsForIndexPath(indexPath);
            }
        });
    }
}

void QVKBugFormAttachmentRows::gatherAttachmentsForIndexPath(
    std::optional<orvo::IndexPath> indexPath) {
    const auto editor = editor_.lock();
    const auto attachment = indexPath ? attachmentAt(*indexPath) : nullptr;
    if (!editor || !attachment || !editor->formResponse()) {
        return;
    }
    // The state changes before the reload, so that the redrawn row already shows the gather under
    // way.
    attachment->setGatherState(QVKAttachment::kGathering);
    (void)editor->tableView()->reloadRows({*indexPath}, orvo::TableViewRowAnimation::automatic);
    std::weak_ptr<QVKBugFormAttachmentRows> weakSelf = weak_from_this();
    // The completion holds the attachment itself, since its row may have changed by the time the
    // gather ends.
    editor->attachmentCollector()->gatherFilesForAttachment(
        attachment, editor->formResponse()->answersDictionary(), [weakSelf, attachment] {
            if (auto self = weakSelf.lock()) {
                self->gatherEnded(attachment);
            }
        });
}

void QVKBugFormAttachmentRows::gatherEnded(const std::shared_ptr<QVKAttachment>& attachment) {
    const auto editor = editor_.lock();
    if (!editor) {
        return;
    }
    // The editor hears of every ended gather, failed or not; only a failure goes on to the alert
    // and the note.
    editor->attachedFilesDidChange();
    if (attachment->gatherState() == QVKAttachment::kFailed) {
        showAlert("FAILED_TO_GATHER", "FAILED_TO_GATHER_MESSAGE");
        noteFailedGather(*attachment);
    }
}

void QVKBugFormAttachmentRows::noteFailedGather(const QVKAttachment& attachment) {
    const auto editor = editor_.lock();
    const auto question =
        editor && editor->bugForm() ? editor->bugForm()->questionWithRole(":why_opt_out") : nullptr;
    const auto answer =
        question ? editor->formResponse()->answerForQuestionID(question->ID()) : nullptr;
    if (!answer) {
        return;  // a form without the question gets no note
    }
    const std::string name =
        attachment.requirement() ? attachment.requirement()->name().value_or("") : "";
    // The note is appended to a copy of the current values, so earlier answers stay, and each
    // further failure adds another entry. For a requirement named "Disk" it reads "The Disk
    // diagnostic found no files to gather."; without a requirement the name is empty.
    orvo::Array values = answer->values().value_or(orvo::Array{});
    values.emplace_back(orvo::formatString("The %@ diagnostic found no files to gather.", name));
    answer->setValues(std::move(values));
}

void QVKBugFormAttachmentRows::didSelectRow(orvo::IndexPath indexPath) {
    // Drops the controller of an earlier preview, so that a later deletion does not try to close
    // it.
    docController_.reset();
    const auto attachment = attachmentAt(indexPath);
    if (!attachment) {
        return;
    }
    switch (attachment->attachmentType()) {
        case QVKAttachment::kAddRow:
            showPicker();
            return;
        case QVKAttachment::kDesktopRequirement:
            showAlert("GATHER_ON_ZELTANI", "GATHER_ON_ZELTANI_MESSAGE");
            return;
        default:
            break;
    }
    const auto& file = attachment->fileURL();
    // A requirement that has not been gathered has no file to open yet, so selecting its row does
    // nothing here.
    if (!file) {
        return;
    }
    // Folders are sorted out before the preview check, as they are browsed rather than previewed.
    // A file that cannot be previewed is passed over without a message.
    if (QVKBugFormFileBrowserTableViewController::isDirectory(*file)) {
        showFolder(*file);
    } else if (QVKBugFormAttachmentPreview::canPreviewItem(*file)) {
        showPreview(QVKBugFormAttachmentPreview::fileToPreview(*file, copies_), indexPath);
    }
}

void QVKBugFormAttachmentRows::showPicker() {
    const auto editor = editor_.lock();
    if (!editor) {
        return;
    }
    auto picker = std::make_shared<QVKImagePickerController>();
    picker->setSourceType(orvo::ImagePickerController::SourceType::photoLibrary);
    picker->setMediaTypes(orvo::ImagePickerController::availableMediaTypes(
        orvo::ImagePickerController::SourceType::photoLibrary));
    // The choice comes back through didFinishPickingMedia or didCancel.
    picker->setDelegate(shared_from_this());
    picker->setAllowsEditing(false);
    if (auto shown = presenterFor(*editor)->present(picker, true); !shown) {
        QVK_LOG_ERROR("The photo library was not shown: %@", shown.error());
    }
}

void QVKBugFormAttachmentRows::showAlert(const std::string& titleKey,
                                         const std::string& messageKey) {
    const auto editor = editor_.lock();
    if (!editor) {
        return;
    }
    auto alert = std::make_shared<orvo::AlertController>(QVKTexts::localized(titleKey),
                                                         QVKTexts::localized(messageKey));
    (void)alert->addAction({"OK", orvo::AlertAction::Style::standard, nullptr});
    if (auto shown = presenterFor(*editor)->present(alert, true); !shown) {
        QVK_LOG_ERROR("The alert %@ was not shown: %@", titleKey, shown.error());
    }
}

void QVKBugFormAttachmentRows::showFolder(const orvo::Url& folder) {
    const auto editor = editor_.lock();
    const auto split = editor ? splitViewOf(*editor) : nullptr;
    if (!split) {
        return;
    }
    auto stack = std::make_shared<orvo::NavigationController>();
    stack->setViewControllers({QVKBugFormFileBrowserTableViewController::initWithURL(folder)});
    auto children = split->viewControllers();
    // Keeps the first column and drops the rest, so the folder replaces the old detail: columns A
    // and B become A and the new stack. Without a split view the method has already returned.
    children.resize(1);
    children.push_back(std::move(stack));
    split->setViewControllers(std::move(children));
}

void QVKBugFormAttachmentRows::showPreview(const orvo::Url& file, orvo::IndexPath indexPath) {
    const auto editor = editor_.lock();
    const auto split = editor ? splitViewOf(*editor) : nullptr;
    // Kept in a member because the preview outlasts this call and commitEditingStyle needs it to
    // close the preview.
    docController_ = orvo::DocumentInteractionController::make(file);
    docController_->setDelegate(shared_from_this());
    // cellOfPreview and didEndPreview read the row back from this annotation, so it must stay an
    // IndexPath.
    docController_->setAnnotation(indexPath);
    const bool sideBySide = split && split->viewControllers().size() == 2;
    // A preview that did not open leaves no controller behind, and no back button has been hidden
    // yet that would need restoring.
    if (!docController_->presentPreview(!sideBySide)) {
        docController_.reset();
        return;
    }
    if (sideBySide) {
        hideBackButtonBeside(split->viewControllers().back());
    }
}

void QVKBugFormAttachmentRows::hideBackButtonBeside(
    const std::shared_ptr<orvo::ViewController>& lastScreen) {
    const auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(lastScreen);
    const auto top = stack ? stack->topViewController() : lastScreen;
    // A button that was already hidden is left alone and not remembered, so that
    // showHiddenBackButton does not reveal one the screen had hidden itself.
    if (top && !top->navigationItem().hidesBackButton()) {
        top->navigationItem().setHidesBackButton(true);
        backButtonHidden_ = top;
    }
}

// The screen gets its way back again once the preview has gone.
void QVKBugFormAttachmentRows::showHiddenBackButton() {
    if (auto screen = backButtonHidden_.lock()) {
        screen->navigationItem().setHidesBackButton(false);
    }
    backButtonHidden_.reset();
}

std::shared_ptr<orvo::ViewController> QVKBugFormAttachmentRows::splitViewLastScreen() const {
    const auto editor = editor_.lock();
    if (!editor) {
        return nullptr;
    }
    const auto split = splitViewOf(*editor);
    // Without a split view, or with an empty one, the editor itself serves as the screen to
    // preview from.
    if (!split || split->viewControllers().empty()) {
        return editor;
    }
    return split->viewControllers().back();
}

bool QVKBugFormAttachmentRows::canEditRow(orvo::IndexPath indexPath) {
    const auto editor = editor_.lock();
    if (!editor) {
        return false;
    }
    const auto attachment = attachmentAt(indexPath);
    // Besides the file, the table must return an attachment cell for this row; a null or other
    // cell makes it not editable.
    return attachment && attachment->fileURL() &&
           std::dynamic_pointer_cast<QVKAttachmentTableCell>(
               editor->tableView()->cellForRow(indexPath));
}

void QVKBugFormAttachmentRows::commitEditingStyle(orvo::TableViewCellEditingStyle style,
                                                  orvo::IndexPath indexPath) {
    const auto editor = editor_.lock();
    if (!editor) {
        return;
    }
    const auto attachment = attachmentAt(indexPath);
    if (style == orvo::TableViewCellEditingStyle::remove && attachment) {
        // The controller is not compared with the attachment, so deleting any row closes whichever
        // preview is held. When dismissPreview returns false, the removal happens at once.
        if (docController_ && docController_->dismissPreview(false)) {
            // The preview may show the file (or its copy): the file goes once it has closed.
            pendingRemoval_ = attachment;
        } else {
            remove(attachment);
        }
    }
    // Editing mode ends for every style, also when nothing was removed.
    editor->tableView()->setEditing(false, false);
}

void QVKBugFormAttachmentRows::remove(const std::shared_ptr<QVKAttachment>& attachment) {
    const auto editor = editor_.lock();
    if (!editor || !editor->attachmentCollector()) {
        return;
    }
    editor->attachmentCollector()->removeAttachment(attachment);
    // Rows are positions in the collector's list, so the table must be reloaded once the list has
    // changed, or later taps could reach the wrong attachment.
    editor->tableView()->reloadData();
}

void QVKBugFormAttachmentRows::didFinishPickingMedia(orvo::ImagePickerController& picker,
                                                     const orvo::PickedMedia& media) {
    const auto editor = editor_.lock();
    if (editor && editor->attachmentCollector()) {
        if (media.mediaType == orvo::kTypeImage) {
            // A picture is handed over as an image, a movie by its address; a movie without an
            // address adds nothing.
            editor->attachmentCollector()->addImage(media.originalImage);
        } else if (media.mediaType == orvo::kTypeMovie && media.mediaURL) {
            editor->attachmentCollector()->addVideo(*media.mediaURL);
        }
    }
    // Closes the picker in every case, even when the editor has gone or the medium was not taken.
    didCancel(picker);
}

void QVKBugFormAttachmentRows::didCancel(orvo::ImagePickerController& picker) {
    if (auto presenter = picker.presentingViewController()) {
        (void)presenter->dismiss(true);
    }
}

std::shared_ptr<orvo::ViewController> QVKBugFormAttachmentRows::viewControllerForPreview(
    orvo::DocumentInteractionController&) {
    return splitViewLastScreen();
}

std::shared_ptr<QVKAttachmentTableCell> QVKBugFormAttachmentRows::cellOfPreview(
    const orvo::DocumentInteractionController& interaction) const {
    const auto editor = editor_.lock();
    // The pointer form of any_cast gives null for an annotation of another type instead of
    // throwing.
    const auto* indexPath = std::any_cast<orvo::IndexPath>(&interaction.annotation());
    if (!editor || !indexPath) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<QVKAttachmentTableCell>(
        editor->tableView()->cellForRow(*indexPath));
}

std::shared_ptr<orvo::View> QVKBugFormAttachmentRows::viewForPreview(
    orvo::DocumentInteractionController& interaction) {
    const auto cell = cellOfPreview(interaction);
    return cell ? cell->imageView() : nullptr;
}

orvo::Rect QVKBugFormAttachmentRows::rectForPreview(
    orvo::DocumentInteractionController& interaction) {
    const auto cell = cellOfPreview(interaction);
    // Without a cell the rectangle is empty, matching the null view from viewForPreview.
    return cell ? cell->imageView()->frame() : orvo::Rect{};
}

void QVKBugFormAttachmentRows::didEndPreview(orvo::DocumentInteractionController& interaction) {
    const auto editor = editor_.lock();
    const auto* indexPath = std::any_cast<orvo::IndexPath>(&interaction.annotation());
    if (editor && indexPath && editor->tableView()->cellForRow(*indexPath)) {
        editor->tableView()->deselectRow(*indexPath, true);
    }
    // Only the current controller is released, as a newer preview may have taken its place. This
    // may drop the last reference, so neither interaction nor indexPath, which points into it, may
    // be used below.
    if (docController_.get() == &interaction) {
        docController_.reset();
    }
    showHiddenBackButton();
    // Moving the pointer out empties pendingRemoval_, so a later preview's end does not remove the
    // attachment again.
    if (auto attachment = std::move(pendingRemoval_)) {
        remove(attachment);
    }
}
