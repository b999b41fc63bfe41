// orvo::ImagePickerController: the photo library picker. On this platform the library is the
// folder "/var/mobile/Media/DCIM" under the device root (photoLibraryPath()), and the picker is a
// table of its files, by name: pictures (PNG files, "public.image") and movies (".mov", ".mp4",
// ".m4v", "public.movie"), as far as its media types allow. Hidden files and folders are not
// listed; a missing library is an empty one.
//
// Tapping a row picks the file: the delegate's didFinishPickingMedia() gets the media type and,
// for a picture, its decoded pixels (none when the file does not decode), for a movie the address
// of a private copy (in a 0700 folder under the device's temporary folder) that the receiver may
// move away; the library's own file is never handed out. The navigation item's right button
// "Cancel" calls didCancel(). Dismissing the picker is the delegate's work.
//
// Threads: main thread only. The delegate is held weakly.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Bitmap.h"
#include "platform/core/Url.h"
#include "platform/ui/TableViewController.h"

namespace orvo {

class ImagePickerController;

struct PickedMedia {
    std::string mediaType;                // kTypeImage or kTypeMovie
    std::optional<Bitmap> originalImage;  // a picture's pixels
    std::optional<Url> mediaURL;          // a movie's copy
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMedia(ImagePickerController&, const PickedMedia&) = 0;
    virtual void didCancel(ImagePickerController&) = 0;
};

class ImagePickerController : public TableViewController {
public:
    enum class SourceType { photoLibrary = 0, camera = 1, savedPhotosAlbum = 2 };

    ImagePickerController() = default;

    static bool isSourceTypeAvailable(SourceType type);
    // The media types the source offers: pictures and movies for the library, none otherwise.
    static std::vector<std::string> availableMediaTypes(SourceType type);
    static std::filesystem::path photoLibraryPath();

    SourceType sourceType() const { return sourceType_; }
    void setSourceType(SourceType type) { sourceType_ = type; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ImagePickerControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    // The files listed, once the view has loaded; the row of a name, or none.
    const std::vector<std::filesystem::path>& files() const { return files_; }
    std::optional<std::size_t> rowOfFile(const std::string& name) const;

    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return files_.size(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) override;
    void didSelectRow(TableView&, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;

private:
    bool offers(const std::string& type) const;
    static std::optional<std::string> mediaTypeOf(const std::filesystem::path& file);
    static std::optional<Bitmap> decodePicture(const std::filesystem::path& file);
    static std::optional<Url> copyMovie(const std::filesystem::path& file);

    SourceType sourceType_ = SourceType::photoLibrary;
    std::vector<std::string> mediaTypes_{"public.image"};
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::vector<std::filesystem::path> files_;
};

}  // namespace orvo
