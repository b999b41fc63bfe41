/*
 * Lists the library folder when the view loads and turns a tapped row into a picked picture or
 * movie. The stored file list is the table's data: a row number is an index into it. On a tap the
 * file's type is worked out again, the picture is decoded or the movie copied, and then the
 * delegate is told. Source and media types are read at load, so they must be set before that.
 */
#include "platform/ui/ImagePickerController.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/ui/Image.h"
#include "platform/ui/PreviewItem.h"
#include "platform/ui/Utf16.h"

namespace orvo {

namespace {

std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    return type == SourceType::photoLibrary;
}

std::vector<std::string> ImagePickerController::availableMediaTypes(SourceType type) {
    if (!isSourceTypeAvailable(type)) {
        return {};
    }
    return {kTypeImage, kTypeMovie};
}

std::filesystem::path ImagePickerController::photoLibraryPath() {
    return DeviceRoot::path("/var/mobile/Media/DCIM");
}

std::optional<std::size_t> ImagePickerController::rowOfFile(const std::string& name) const {
    for (std::size_t row = 0; row < files_.size(); ++row) {
        if (files_[row].filename() == name) {
            return row;
        }
    }
    return std::nullopt;
}

void ImagePickerController::viewDidLoad() {
    navigationItem().setTitle(u"Photos");
    auto cancel = BarButtonItem::makeSystem(BarButtonItem::SystemItem::cancel);
    // The button is stored in this controller's own navigation item, so its action holds the
    // controller weakly; a strong pointer would form a cycle. Once locked, the pointer keeps the
    // picker alive through the delegate call.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    cancel->setTargetAction(this, "cancel:", [weakSelf](BarButtonItem&) {
        auto self = std::static_pointer_cast<ImagePickerController>(weakSelf.lock());
        if (!self) {
            return;
        }
        if (auto delegate = self->delegate()) {
            delegate->didCancel(*self);
        }
    });
    navigationItem().setRightBarButtonItem(cancel);
    files_.clear();
    if (isSourceTypeAvailable(sourceType_)) {
        for (const auto& name :
             Files::list(photoLibraryPath()).valueOr(std::vector<std::string>{})) {
            const auto file = photoLibraryPath() / name;
            const auto type = mediaTypeOf(file);
            // The type test also drops folders, since mediaTypeOf() answers none for anything but
            // a regular file.
            if (!name.starts_with(".") && type && offers(*type)) {
                files_.push_back(file);
            }
        }
    }
    tableView()->reloadData();
}

bool ImagePickerController::offers(const std::string& type) const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), type) != mediaTypes_.end();
}

std::optional<std::string> ImagePickerController::mediaTypeOf(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    // Lower case makes "A.PNG" match. The type rests on the extension alone, so a listed picture
    // may still fail to decode.
    const std::string extension = lowerExtension(file);
    if (extension == ".png") {
        return kTypeImage;
    }
    if (extension == ".mov" || extension == ".mp4" || extension == ".m4v") {
        return kTypeMovie;
    }
    return std::nullopt;
}

std::shared_ptr<TableViewCell> ImagePickerController::cellForRow(TableView& table,
                                                                 IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("PickerCell");
    if (!cell) {
        cell = TableViewCell::make(TableViewCellStyle::standard, "PickerCell");
    }
    // A reused cell may still show its former row's text, so the text is set each time. at()
    // throws for a row past the end.
    cell->textLabel()->setText(toUtf16(files_.at(indexPath.row).filename().string()));
    return cell;
}

void ImagePickerController::didSelectRow(TableView&, IndexPath indexPath) {
    if (indexPath.row >= files_.size()) {
        return;
    }
    const auto& file = files_[indexPath.row];
    PickedMedia media;
    // The file may have gone since it was listed; the type then falls back to picture.
    media.mediaType = mediaTypeOf(file).value_or(kTypeImage);
    if (media.mediaType == kTypeImage) {
        media.originalImage = decodePicture(file);
    } else {
        media.mediaURL = copyMovie(file);
    }
    // The delegate may drop the last other reference to the picker while handling the pick; this
    // one keeps it alive until the call returns.
    auto keep = shared_from_this();
    if (auto delegate = this->delegate()) {
        delegate->didFinishPickingMedia(*this, media);
    }
}

std::optional<Bitmap> ImagePickerController::decodePicture(const std::filesystem::path& file) {
    const auto bytes = Files::read(file);
    if (!bytes) {
        return std::nullopt;
    }
    // The scale affects just the size in points, which is not used here; the bitmap takes the
    // pixel dimensions.
    auto image = Image::fromPng(*bytes, 1);
    if (!image) {
        return std::nullopt;
    }
    return Bitmap{(*image)->pixelWidth(), (*image)->pixelHeight(), (*image)->rgba()};
}

std::optional<Url> ImagePickerController::copyMovie(const std::filesystem::path& file) {
    const std::filesystem::path temporary = DeviceRoot::homePath() + "/tmp";
    if (!Files::createDirectory(temporary).ok()) {
        return std::nullopt;
    }
    // mkdtemp() replaces the X's in place, so the string must be writable and afterwards holds the
    // path of the new folder. A fresh folder for each pick lets two copies of "clip.mov" both keep
    // their name.
    std::string pattern = (temporary / "PickedMovie-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        return std::nullopt;
    }
    const auto copy = std::filesystem::path(pattern) / file.filename();
    std::error_code error;
    std::filesystem::copy_file(file, copy, error);
    if (error) {
        return std::nullopt;
    }
    // copy_file() carries over the source's permissions, so a read-only library file would give a
    // read-only copy; this asks for owner read and write. A failure here is ignored and the copy
    // is still handed out.
    std::filesystem::permissions(
        copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    return Url::fileUrl(copy.string());
}

}  // namespace orvo
