/*
 * Decides how an item is shown from its content type at construction, then touches the file once,
 * when the view loads. viewDidLoad() sets up the title and the button, runs read(), and only then
 * builds the label. read() reports through readable_, text_ and image_, which the accessors expose
 * afterwards.
 */
#include "platform/ui/PreviewController.h"

#include <filesystem>
#include <system_error>

#include "platform/core/Files.h"
#include "platform/ui/Label.h"
#include "platform/ui/Utf16.h"

namespace orvo {

namespace {

// PDF is the fallback: a type that is neither text nor image, "public.data" included, gets
// Kind::pdf, and read() then judges it by its first bytes. canPreviewItem() is stricter and
// accepts only kTypePDF itself.
PreviewController::Kind kindOf(const std::string& type) {
    if (PreviewItem::conformsTo(type, kTypeText)) {
        return PreviewController::Kind::text;
    }
    if (PreviewItem::conformsTo(type, kTypeImage)) {
        return PreviewController::Kind::image;
    }
    return PreviewController::Kind::pdf;
}

}  // namespace

// item must not be null. kind_ is computed from item_, so item_ has to stay declared before kind_
// in the class.
PreviewController::PreviewController(std::shared_ptr<PreviewItem> item)
    : item_(std::move(item)), kind_(kindOf(item_->previewItemContentType())) {}

bool PreviewController::canPreviewItem(const PreviewItem& item) {
    const std::string type = item.previewItemContentType();
    return PreviewItem::conformsTo(type, kTypeText) || PreviewItem::conformsTo(type, kTypeImage) ||
           type == kTypePDF;
}

void PreviewController::viewDidLoad() {
    navigationItem().setTitle(toUtf16(item_->previewItemURL().lastPathComponent()));
    auto done = std::make_shared<BarButtonItem>(u"Done", BarButtonItem::Style::done);
    // The button is held by this controller's own navigation item, so a strong capture would form
    // a cycle and keep the controller alive.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    done->setTargetAction(this, "done:", [weakSelf](BarButtonItem&) {
        auto self = std::static_pointer_cast<PreviewController>(weakSelf.lock());
        if (self && self->doneHandler_) {
            self->doneHandler_();
        }
    });
    navigationItem().setRightBarButtonItem(done);
    read();
    auto label = std::make_shared<Label>(view()->bounds());
    label->setText(kind_ == Kind::text ? text_ : navigationItem().title());
    view()->addSubview(label);
}

void PreviewController::read() {
    const std::filesystem::path file = item_->previewItemURL().path();
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // The size is checked before loading, so an oversized file never reaches memory. Each early
    // return leaves readable_ false.
    if (error || size > kMaximumSize) {
        return;
    }
    const auto bytes = Files::read(file);
    if (!bytes) {
        return;
    }
    const std::string_view contents(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    switch (kind_) {
        case Kind::text:
            text_ = toUtf16(contents);
            readable_ = true;
            break;
        case Kind::image:
            if (item_->previewItemContentType() == kTypePNG) {
                auto image = Image::fromPng(*bytes, 1);
                readable_ = image.ok();
                image_ = readable_ ? *image : nullptr;
            } else {
                readable_ = !contents.empty();
            }
            break;
        case Kind::pdf:
            readable_ = contents.starts_with("%PDF-");
            break;
    }
}

}  // namespace orvo
