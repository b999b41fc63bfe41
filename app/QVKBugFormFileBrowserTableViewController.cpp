/*
 * Lists one folder and lets a tap go one level down or open a file preview. viewDidLoad fills
 * directoryList_, and rows are indexes into it from then on. An open preview is tied to its row by
 * the annotation on its controller: the delegate methods read the index path back from there to
 * find the image to present from and the row to deselect. docController_ holds the preview from
 * the tap until didEndPreview.
 */
#include "app/QVKBugFormFileBrowserTableViewController.h"

#include <filesystem>
#include <system_error>

#include "app/QVKAppImage.h"
#include "app/QVKBugFormAttachmentPreview.h"
#include "platform/core/Files.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Utf16.h"

// Without a shared copies object the browser makes its own, so copies_ is never null and can be
// dereferenced in didSelectRow.
QVKBugFormFileBrowserTableViewController::QVKBugFormFileBrowserTableViewController(
    orvo::Url rootURL, std::shared_ptr<QVKPreviewCopies> copies)
    : rootURL_(std::move(rootURL)),
      copies_(copies ? std::move(copies) : std::make_shared<QVKPreviewCopies>()) {}

std::shared_ptr<QVKBugFormFileBrowserTableViewController>
QVKBugFormFileBrowserTableViewController::initWithURL(const orvo::Url& url) {
    return std::make_shared<QVKBugFormFileBrowserTableViewController>(url);
}

// The error_code overload does not throw. An entry that is gone or cannot be examined counts as no
// directory and is then treated as a file.
bool QVKBugFormFileBrowserTableViewController::isDirectory(const orvo::Url& url) {
    std::error_code error;
    const bool directory = std::filesystem::is_directory(url.path(), error);
    return !error && directory;
}

void QVKBugFormFileBrowserTableViewController::viewDidLoad() {
    orvo::TableViewController::viewDidLoad();
    navigationItem().setTitle(orvo::toUtf16(rootURL_.lastPathComponent()));
    directoryList_.clear();
    for (const auto& name :
         orvo::Files::list(rootURL_.path()).valueOr(std::vector<std::string>{})) {
        if (!name.starts_with(".")) {
            directoryList_.push_back(rootURL_.appendingPathComponent(name));
        }
    }
    // The cell must be registered before the reload, because cellForRow uses the dequeued cell
    // without a null test.
    tableView()->registerCell(kFileCell, [](const std::string& identifier) {
        return orvo::TableViewCell::make(orvo::TableViewCellStyle::standard, identifier);
    });
    tableView()->reloadData();
}

std::shared_ptr<orvo::TableViewCell> QVKBugFormFileBrowserTableViewController::cellForRow(
    orvo::TableView& table, orvo::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(kFileCell);
    const orvo::Url& entry = directoryList_.at(indexPath.row);
    cell->textLabel()->setText(orvo::toUtf16(entry.lastPathComponent()));
    cell->setAccessoryType(orvo::TableViewCellAccessoryType::disclosureIndicator);
    // Drawn in the tint colour: the image is a template.
    cell->setImage(isDirectory(entry) ? nullptr : QVKAppImage::templateNamed("orvo-drafts"));
    return cell;
}

void QVKBugFormFileBrowserTableViewController::didSelectRow(orvo::TableView&,
                                                            orvo::IndexPath indexPath) {
    if (indexPath.row >= directoryList_.size()) {
        return;
    }
    const orvo::Url entry = directoryList_[indexPath.row];
    if (isDirectory(entry)) {
        // Descending needs a navigation controller as parent; without one, a tap on a folder does
        // nothing more.
        auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(
            orvo::ContainerLinks::parentOf(*this));
        if (stack) {
            (void)stack->push(
                std::make_shared<QVKBugFormFileBrowserTableViewController>(entry, copies_), true);
        }
        return;
    }
    if (!QVKBugFormAttachmentPreview::canPreviewItem(entry)) {
        return;  // the row stays selected
    }
    // The previewed file is whatever fileToPreview returns, which can be a copy and not the entry
    // itself.
    docController_ = orvo::DocumentInteractionController::make(
        QVKBugFormAttachmentPreview::fileToPreview(entry, *copies_));
    auto self =
        std::static_pointer_cast<QVKBugFormFileBrowserTableViewController>(shared_from_this());
    // This pointer shares the browser's existing reference count, so the object gets no second
    // owner.
    docController_->setDelegate(
        std::shared_ptr<orvo::DocumentInteractionControllerDelegate>(self, this));
    // Set before presenting, since the delegate methods need the row to find their cell.
    docController_->setAnnotation(indexPath);
    // A preview that does not open is dropped at once, so docController() reports none.
    if (!docController_->presentPreview(true)) {
        docController_.reset();
    }
}

std::shared_ptr<orvo::ViewController>
QVKBugFormFileBrowserTableViewController::viewControllerForPreview(
    orvo::DocumentInteractionController&) {
    return orvo::ContainerLinks::parentOf(*this);
}

std::shared_ptr<orvo::TableViewCell> QVKBugFormFileBrowserTableViewController::cellOfPreview(
    const orvo::DocumentInteractionController& interaction) {
    // The pointer form of any_cast gives null for an empty or different annotation where the
    // reference form would throw.
    const auto* indexPath = std::any_cast<orvo::IndexPath>(&interaction.annotation());
    return indexPath ? tableView()->cellForRow(*indexPath) : nullptr;
}

std::shared_ptr<orvo::View> QVKBugFormFileBrowserTableViewController::viewForPreview(
    orvo::DocumentInteractionController& interaction) {
    auto cell = cellOfPreview(interaction);
    return cell ? cell->imageView() : nullptr;
}

orvo::Rect QVKBugFormFileBrowserTableViewController::rectForPreview(
    orvo::DocumentInteractionController& interaction) {
    auto cell = cellOfPreview(interaction);
    return cell ? cell->imageView()->frame() : orvo::Rect{};
}

void QVKBugFormFileBrowserTableViewController::didEndPreview(
    orvo::DocumentInteractionController& interaction) {
    // The row stays selected while the preview is open and is released here.
    if (const auto* indexPath = std::any_cast<orvo::IndexPath>(&interaction.annotation())) {
        tableView()->deselectRow(*indexPath, true);
    }
    docController_.reset();
}
