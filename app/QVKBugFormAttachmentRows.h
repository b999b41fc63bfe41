// QVKBugFormAttachmentRows: the bug-form editor's attachment rows: gathering a requirement's
// files through its diagnostic extension (a failed gather is told in an alert and noted on the
// answer of the form's ":why_opt_out" question), adding a picture or a movie from the photo
// library, the gather-on-a-computer notice, opening a gathered folder in the browser as the
// split view's detail, previewing a file (crash reports and logs through text copies of their
// own, removed with the rows), and deleting what was attached. Deleting the attachment of an
// open preview closes the preview before the file goes. Beside a second column the preview
// opens without animation and the top screen of the last column hides its back button until
// the preview ends. The editor makes one set of rows and
// hands its attachment sections' cells, selections and edits to it. Main queue.
#pragma once

#include <memory>
#include <optional>

#include "app/QVKAttachmentTableCell.h"
#include "app/QVKPreviewCopies.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TableViewDataSource.h"
#include "sync/QVKAttachment.h"

class QVKBugFormTableViewController;

class QVKBugFormAttachmentRows : public orvo::ImagePickerControllerDelegate,
                                 public orvo::DocumentInteractionControllerDelegate,
                                 public std::enable_shared_from_this<QVKBugFormAttachmentRows> {
public:
    static std::shared_ptr<QVKBugFormAttachmentRows> make(
        std::weak_ptr<QVKBugFormTableViewController> editor);

    // The preview that is open, or none.
    const std::shared_ptr<orvo::DocumentInteractionController>& docController() const {
        return docController_;
    }
    void clearDocController() { docController_.reset(); }

    // The row's cell: no selection highlight; a device requirement's GATHER button gathers it.
    void configureCell(QVKAttachmentTableCell& cell, orvo::IndexPath indexPath);
    void gatherAttachmentsForIndexPath(std::optional<orvo::IndexPath> indexPath);
    void didSelectRow(orvo::IndexPath indexPath);
    // Only a row that holds a file can be swiped.
    bool canEditRow(orvo::IndexPath indexPath);
    void commitEditingStyle(orvo::TableViewCellEditingStyle style, orvo::IndexPath indexPath);

    void didFinishPickingMedia(orvo::ImagePickerController& picker,
                               const orvo::PickedMedia& media) override;
    void didCancel(orvo::ImagePickerController& picker) override;

    std::shared_ptr<orvo::ViewController> viewControllerForPreview(
        orvo::DocumentInteractionController&) override;
    std::shared_ptr<orvo::View> viewForPreview(orvo::DocumentInteractionController&) override;
    orvo::Rect rectForPreview(orvo::DocumentInteractionController&) override;
    void didEndPreview(orvo::DocumentInteractionController& interaction) override;

private:
    explicit QVKBugFormAttachmentRows(std::weak_ptr<QVKBugFormTableViewController> editor)
        : editor_(std::move(editor)) {}

    std::shared_ptr<QVKAttachment> attachmentAt(orvo::IndexPath indexPath) const;
    void gatherEnded(const std::shared_ptr<QVKAttachment>& attachment);
    void noteFailedGather(const QVKAttachment& attachment);
    void showPicker();
    void showAlert(const std::string& titleKey, const std::string& messageKey);
    void showFolder(const orvo::Url& folder);
    void showPreview(const orvo::Url& file, orvo::IndexPath indexPath);
    void remove(const std::shared_ptr<QVKAttachment>& attachment);
    std::shared_ptr<orvo::ViewController> splitViewLastScreen() const;
    void hideBackButtonBeside(const std::shared_ptr<orvo::ViewController>& lastScreen);
    void showHiddenBackButton();
    std::shared_ptr<QVKAttachmentTableCell> cellOfPreview(
        const orvo::DocumentInteractionController& interaction) const;

    std::weak_ptr<QVKBugFormTableViewController> editor_;
    std::shared_ptr<orvo::DocumentInteractionController> docController_;
    std::shared_ptr<QVKAttachment> pendingRemoval_;         // deleted once its preview has closed
    std::weak_ptr<orvo::ViewController> backButtonHidden_;  // while the preview is open
    QVKPreviewCopies copies_;
};
