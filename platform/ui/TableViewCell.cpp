/*
 * Builds a table row out of a content view that fills the cell, labels and an image created inside
 * it when first asked for, and an accessory view placed on the cell itself. The frames are
 * computed once from the current size, and autoresizing masks carry them through later resizes.
 * The separator inset is looked up through the superview, so its answer can change when the cell
 * joins or leaves a table.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/TableView.h"

namespace orvo {

namespace {

// Where the standard cells' text (and an image before it) begins, and the margin on the right.
constexpr double kTextLeft = 15;

// Null for no accessory, which describeFacts() takes as nothing to report.
const char* accessoryName(TableViewCellAccessoryType type) {
    switch (type) {
        case TableViewCellAccessoryType::disclosureIndicator:
            return "accessory=disclosure";
        case TableViewCellAccessoryType::detailDisclosureButton:
            return "accessory=detail-disclosure";
        case TableViewCellAccessoryType::checkmark:
            return "accessory=checkmark";
        case TableViewCellAccessoryType::detailButton:
            return "accessory=detail";
        case TableViewCellAccessoryType::none:
            break;
    }
    return nullptr;
}

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier, Rect frame)
    : View(frame),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect{{0, 0}, frame.size})) {
    contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(contentView_);
}

std::shared_ptr<TableViewCell> TableViewCell::make(TableViewCellStyle style,
                                                   std::string reuseIdentifier, Rect frame) {
    return std::make_shared<TableViewCell>(style, std::move(reuseIdentifier), frame);
}

// Asking for the label creates it, so the call is not a plain getter. In content 320 wide it
// starts at 15 and is 290 wide, leaving 15 on the right.
const std::shared_ptr<Label>& TableViewCell::textLabel() {
    if (!textLabel_) {
        const Size size = contentView_->bounds().size;
        textLabel_ = std::make_shared<Label>(
            Rect::make(kTextLeft, 0, size.width - 2 * kTextLeft, size.height));
        textLabel_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
        contentView_->addSubview(textLabel_);
    }
    return textLabel_;
}

const std::shared_ptr<Label>& TableViewCell::detailTextLabel() {
    if (!detailTextLabel_) {
        const Size size = contentView_->bounds().size;
        // Takes the right half less the margin: in content 320 wide it runs from 160 to 305. The
        // flexible left margin keeps it at the right edge when the cell widens.
        detailTextLabel_ = std::make_shared<Label>(
            Rect::make(size.width / 2, 0, size.width / 2 - kAccessoryMargin, size.height));
        detailTextLabel_->setTextAlignment(TextAlignment::right);
        detailTextLabel_->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleHeight);
        contentView_->addSubview(detailTextLabel_);
    }
    return detailTextLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>(nullptr);
        contentView_->addSubview(imageView_);
    }
    return imageView_;
}

// Works from the content view's present size. A 30 by 20 image in 320 by 44 content lands at (15,
// 12), and the text starts at 60 and is 245 wide. Without an image the image view shrinks to
// nothing and the text returns to 15.
void TableViewCell::setImage(std::shared_ptr<Image> image) {
    const Size content = contentView_->bounds().size;
    // The size has to be read before the image is moved into the image view below.
    const Size drawn = image ? image->size() : Size{0, 0};
    const double imageLeft = image ? kTextLeft : 0;
    // Going through imageView() here creates the view if needed, so the member can be used
    // directly afterwards.
    imageView()->setImage(std::move(image));
    imageView_->setFrame(
        Rect::make(imageLeft, (content.height - drawn.height) / 2, drawn.width, drawn.height));
    imageView_->setAutoresizingMask(kFlexibleTopMargin | kFlexibleBottomMargin);
    const double textLeft = drawn.width > 0 ? imageLeft + drawn.width + kTextLeft : kTextLeft;
    // An image nearly as wide as the content would make the width negative, so it stops at zero.
    textLabel()->setFrame(Rect::make(
        textLeft, 0, std::max(0.0, content.width - textLeft - kTextLeft), content.height));
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    // Setting the same view again leaves its frame and its place among the subviews alone.
    if (accessoryView_ == view) {
        return;
    }
    if (accessoryView_) {
        accessoryView_->removeFromSuperview();
    }
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        const Size own = bounds().size;
        const Size size = accessoryView_->frame().size;
        // Keeps the view's own size and replaces only its position: 20 by 20 in a 320 by 44 cell
        // goes to (285, 12).
        accessoryView_->setFrame(Rect::make(own.width - kAccessoryMargin - size.width,
                                            (own.height - size.height) / 2, size.width,
                                            size.height));
        accessoryView_->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleTopMargin |
                                            kFlexibleBottomMargin);
        addSubview(accessoryView_);
    }
}

EdgeInsets TableViewCell::separatorInset() const {
    if (separatorInset_) {
        return *separatorInset_;
    }
    // Finds the table only when the cell is its direct subview. A cell without a superview gives a
    // null cast and falls through to the default.
    if (const auto* table = dynamic_cast<const TableView*>(superview())) {
        return table->separatorInset();
    }
    return EdgeInsets{0, 15, 0, 0};
}

bool TableViewCell::hasAccessoryButton() const {
    return !accessoryView_ &&
           (accessoryType_ == TableViewCellAccessoryType::detailButton ||
            accessoryType_ == TableViewCellAccessoryType::detailDisclosureButton);
}

void TableViewCell::describeFacts(std::vector<std::string>& facts) const {
    facts.push_back("reuse=" + reuseIdentifier_);
    if (isHighlighted()) {
        facts.push_back("highlighted");
    }
    // An accessory view hides the mark, so the mark is not reported then.
    if (!accessoryView_) {
        if (const char* name = accessoryName(accessoryType_)) {
            facts.push_back(name);
        }
    }
    if (editing_) {
        facts.push_back("editing");
    }
    View::describeFacts(facts);
}

}  // namespace orvo
