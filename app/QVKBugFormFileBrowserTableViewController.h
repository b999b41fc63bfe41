// QVKBugFormFileBrowserTableViewController: a gathered folder as a table of its entries (read
// once, when the view loads; hidden files are not listed; an unreadable folder lists nothing),
// that descends into subfolders (each a browser of its own on the navigation stack) and previews
// files with the document preview under the rules of QVKBugFormAttachmentPreview. The text copies
// of its previews live in a preview folder that the browser shares with the browsers it pushes
// and that is removed when the last of them goes. Main queue.
#pragma once

#include <memory>
#include <vector>

#include "app/QVKPreviewCopies.h"
#include "platform/core/Url.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/TableViewController.h"

class QVKBugFormFileBrowserTableViewController
    : public orvo::TableViewController,
      public orvo::DocumentInteractionControllerDelegate {
public:
    static constexpr const char* kFileCell = "GXAFileCell";

    explicit QVKBugFormFileBrowserTableViewController(
        orvo::Url rootURL, std::shared_ptr<QVKPreviewCopies> copies = nullptr);
    static std::shared_ptr<QVKBugFormFileBrowserTableViewController> initWithURL(
        const orvo::Url& url);

    static bool isDirectory(const orvo::Url& url);

    const orvo::Url& rootURL() const { return rootURL_; }
    const std::vector<orvo::Url>& directoryList() const { return directoryList_; }
    const std::shared_ptr<QVKPreviewCopies>& previewCopies() const { return copies_; }
    // The preview that is open, or none.
    const std::shared_ptr<orvo::DocumentInteractionController>& docController() const {
        return docController_;
    }

    std::size_t numberOfRowsInSection(orvo::TableView&, std::size_t) override {
        return directoryList_.size();
    }
    std::shared_ptr<orvo::TableViewCell> cellForRow(orvo::TableView& table,
                                                    orvo::IndexPath indexPath) override;
    void didSelectRow(orvo::TableView& table, orvo::IndexPath indexPath) override;

    std::shared_ptr<orvo::ViewController> viewControllerForPreview(
        orvo::DocumentInteractionController&) override;
    std::shared_ptr<orvo::View> viewForPreview(orvo::DocumentInteractionController&) override;
    orvo::Rect rectForPreview(orvo::DocumentInteractionController&) override;
    void didEndPreview(orvo::DocumentInteractionController&) override;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<orvo::TableViewCell> cellOfPreview(
        const orvo::DocumentInteractionController& interaction);

    orvo::Url rootURL_;
    std::shared_ptr<QVKPreviewCopies> copies_;
    std::vector<orvo::Url> directoryList_;
    std::shared_ptr<orvo::DocumentInteractionController> docController_;
};
