// orvo::PreviewController: the screen that shows one document: a text (any type that conforms to
// "public.text", read as UTF-8, invalid bytes shown as U+FFFD), a picture ("public.image"; PNG
// files are decoded, other picture files are shown by name) or a PDF document (a file that opens
// with "%PDF-"). canPreviewItem() answers by type alone, as the platform does; the file is read
// when the screen loads, at most kMaximumSize bytes, and a file that cannot be read (missing,
// unreadable, not what its type says) leaves the screen empty with isReadable() false.
//
// The navigation item's right button "Done" closes the screen; whoever presented it hears of it
// through setDoneHandler(). Threads: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/PreviewItem.h"
#include "platform/ui/ViewController.h"

namespace orvo {

class PreviewController : public ViewController {
public:
    enum class Kind { text, image, pdf };
    static constexpr std::size_t kMaximumSize = 16 * 1024 * 1024;

    explicit PreviewController(std::shared_ptr<PreviewItem> item);

    static bool canPreviewItem(const PreviewItem& item);

    const std::shared_ptr<PreviewItem>& item() const { return item_; }
    Kind kind() const { return kind_; }
    // What the screen shows, once its view has loaded.
    bool isReadable() const { return readable_; }
    const std::u16string& text() const { return text_; }
    const std::shared_ptr<Image>& image() const { return image_; }

    void setDoneHandler(std::function<void()> handler) { doneHandler_ = std::move(handler); }

protected:
    void viewDidLoad() override;

private:
    void read();

    std::shared_ptr<PreviewItem> item_;
    Kind kind_;
    bool readable_ = false;
    std::u16string text_;
    std::shared_ptr<Image> image_;
    std::function<void()> doneHandler_;
};

}  // namespace orvo
