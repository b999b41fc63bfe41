/*
 * Draws an attachment row from two numbers, the gather state and the attachment type. Either
 * setter stores its value and runs updateCell, which resets the colours, lets one show method per
 * state choose the accessory, and sets the icon last. The accessory views are built once in
 * commonInit and swapped in and out afterwards. A tap on the gather button goes through gather to
 * the function the row's owner has set.
 */
#include "app/QVKAttachmentTableCell.h"

#include "app/QVKAppImage.h"
#include "app/QVKTexts.h"
#include "model/support/MQVKConstants.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr orvo::Color kDarkText{0, 0, 0, 1};
constexpr orvo::Color kGrey{0.5, 0.5, 0.5, 1};
constexpr orvo::Color kLightGrey{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
constexpr orvo::Color kRed{1, 0, 0, 1};

orvo::Size fittingSize(const std::u16string& text, const orvo::Font& font) {
    return orvo::TextMeasurer::sizeOf(text, font);
}

// The text is set before the frame because the size is measured from the label's own text and
// font; the frame does not follow later text changes.
std::shared_ptr<orvo::Label> fittedLabel(const char* key, orvo::Color colour) {
    auto label = std::make_shared<orvo::Label>();
    label->setText(QVKTexts::utf16(QVKTexts::localized(key)));
    label->setTextColor(colour);
    label->setFrame(orvo::Rect{{0, 0}, fittingSize(label->text(), label->font())});
    return label;
}

// Types 1 and 2 share one icon. A type outside 1 to 5 gives null, which showIcon turns into no
// image.
const char* iconName(std::int64_t attachmentType) {
    switch (attachmentType) {
        case 1:
        case 2:
            return "orvo-drafts";
        case 3:
            return "photoFile";
        case 4:
            return "videoFile";
        case 5:
            return "paperclip";
        default:
            return nullptr;
    }
}

}  // namespace

QVKAttachmentTableCell::QVKAttachmentTableCell(orvo::TableViewCellStyle style,
                                               std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier), orvo::Rect::make(0, 0, 320, 44)) {
    commonInit();
}

void QVKAttachmentTableCell::commonInit() {
    // The spinner is a square of half the row's height: 22 by 22 for the 44-point frame given by
    // the constructor.
    const double side = frame().size.height / 2;
    spinner_ = std::make_shared<orvo::ActivityIndicatorView>(orvo::ActivityIndicatorStyle::gray);
    spinner_->setFrame(orvo::Rect::make(0, 0, side, side));

    gatherButton_ = std::make_shared<orvo::Button>();
    gatherButton_->setTitle(QVKTexts::utf16(QVKTexts::localized("GATHER")));
    gatherButton_->setFrame(
        orvo::Rect{{0, 0}, fittingSize(gatherButton_->title(), gatherButton_->titleFont())});
    gatherButton_->addTarget(this, "gather:", orvo::kTouchUpInside,
                             [this](orvo::Control&) { gather(); });

    requiredLabel_ = fittedLabel("REQUIRED", kRed);
    doneLabel_ = fittedLabel("DONE", kGrey);
}

void QVKAttachmentTableCell::gather() {
    // A row without a gather function ignores the tap; calling an empty std::function would throw.
    if (gatherFunction_) {
        gatherFunction_();
    }
}

void QVKAttachmentTableCell::setGatherState(std::int64_t gatherState) {
    gatherState_ = gatherState;
    updateCell();
}

void QVKAttachmentTableCell::setAttachmentType(std::int64_t attachmentType) {
    attachmentType_ = attachmentType;
    updateCell();
}

// Both colours are reset first, because showButtonState changes them and a row leaving state 4
// would otherwise keep its look. As each setter redraws at once, the first of two calls draws the
// new value together with the old other one.
void QVKAttachmentTableCell::updateCell() {
    imageView()->setTintColor(MQVKConstants::tintColor());
    textLabel()->setTextColor(kDarkText);
    switch (gatherState_) {
        case 1:
            showGatheringState();
            break;
        case 2:
            showGatheredState();
            break;
        case 3:
            showFailedToGatherState();
            break;
        case 4:
            showButtonState();
            break;
        default:
            showNotGatheredState();
            break;
    }
    showIcon();
}

void QVKAttachmentTableCell::showIcon() {
    const char* name = iconName(attachmentType_);
    setImage(name ? QVKAppImage::templateNamed(name) : nullptr);
}

void QVKAttachmentTableCell::showGatheringState() {
    setAccessoryView(spinner_);
    spinner_->startAnimating();
}

void QVKAttachmentTableCell::showGatheredState() {
    spinner_->stopAnimating();
    // The spinner or label of an earlier state is taken out so that the indicator set next is what
    // the row shows.
    setAccessoryView(nullptr);
    setAccessoryType(orvo::TableViewCellAccessoryType::disclosureIndicator);
}

void QVKAttachmentTableCell::showFailedToGatherState() {
    spinner_->stopAnimating();
    setAccessoryView(doneLabel_);
}

void QVKAttachmentTableCell::showButtonState() {
    spinner_->stopAnimating();
    setAccessoryView(nullptr);
    setAccessoryType(orvo::TableViewCellAccessoryType::none);
    // These two colours override the defaults set at the start of updateCell, so this must run
    // after them.
    textLabel()->setTextColor(MQVKConstants::tintColor());
    imageView()->setTintColor(kLightGrey);
}

void QVKAttachmentTableCell::showNotGatheredState() {
    spinner_->stopAnimating();
    // The only state whose accessory depends on the type, which is why setAttachmentType has to
    // redraw too.
    if (attachmentType_ == 1) {
        setAccessoryView(gatherButton_);
    } else if (attachmentType_ == 2) {
        setAccessoryView(requiredLabel_);
    }
}
