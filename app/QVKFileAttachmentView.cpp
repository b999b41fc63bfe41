/*
 * Builds one line with an icon on the left and a file name on the right, held together by layout
 * constraints. The factory creates the view and then runs a single setup pass, which chooses the
 * icon, adds the subviews, constrains them and finally sizes the icon from the font.
 */
#include "app/QVKFileAttachmentView.h"

#include "app/QVKAppImage.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/VisualFormat.h"

std::shared_ptr<QVKFileAttachmentView> QVKFileAttachmentView::initWithFileName(
    const std::optional<std::string>& fileName,
    const std::shared_ptr<QVKFileRequirement>& requirement, const orvo::Font& font,
    const orvo::Color& textColor) {
    auto line = std::make_shared<QVKFileAttachmentView>();
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Setup runs after make_shared because it calls shared_from_this(), which needs a shared
    // pointer that already owns the view.
    line->initializeWithFileName(fileName, requirement, font, textColor);
    return line;
}

void QVKFileAttachmentView::initializeWithFileName(
    const std::optional<std::string>& fileName,
    const std::shared_ptr<QVKFileRequirement>& requirement, const orvo::Font& font,
    const orvo::Color& textColor) {
    answerLabel_ = std::make_shared<orvo::Label>();
    answerLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    answerLabel_->setNumberOfLines(0);
    answerLabel_->setFont(font);
    answerLabel_->setTextColor(textColor);
    answerLabel_->setText(orvo::toUtf16(fileName.value_or("")));

    // A file name wins over the requirement. With neither, iconName_ stays empty and the image
    // view starts without an image.
    if (fileName) {
        iconName_ = QVKFileRequirement::iconForFileName(*fileName).name;
    } else if (requirement) {
        iconName_ = requirement->iconForRequirement().name;
    }
    icon_ = std::make_shared<orvo::ImageView>(iconName_ ? QVKAppImage::templateNamed(*iconName_)
                                                        : nullptr);
    icon_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(answerLabel_);
    addSubview(icon_);

    const orvo::LayoutViews views{{"answerLabel", answerLabel_}, {"icon", icon_}};
    // The label is pinned to the top and bottom, so the text, which may wrap, decides the line's
    // height; the icon is only centred on it. Both subviews must be added before these
    // constraints.
    for (const char* format : {"H:|[icon]-(8)-[answerLabel]|", "V:|[answerLabel]|"}) {
        if (auto made = orvo::constraintsWithVisualFormat(format, {}, views); made.ok()) {
            addConstraints(*made);
        }
    }
    addConstraint(orvo::LayoutConstraint::make(shared_from_this(), orvo::LayoutAttribute::centerY,
                                               icon_, orvo::LayoutAttribute::centerY, 1, 0));
    addIconSizeConstraints(font.pointSize);
    layoutIfNeeded();
}

void QVKFileAttachmentView::addIconSizeConstraints(double fontPointSize) {
    // A 10-point font gives an icon height of 11, and a 30 by 20 image then gets a width of 30 /
    // 20 * 11 = 16.5.
    const double height = fontPointSize * 1.1;
    const auto& image = icon_->image();
    const bool drawable = image && image->size().width > 0 && image->size().height > 0;
    // This test also guards the division by the image's height below. Without a drawable image the
    // width constraint is 0, but the 8-point gap before the text remains.
    if (!drawable) {
        icon_->setImage(nullptr);
        icon_->setHidden(true);
    }
    const double width = drawable ? image->size().width / image->size().height * height : 0;
    const orvo::LayoutMetrics metrics{{"height", height}, {"width", width}};
    const orvo::LayoutViews views{{"icon", icon_}};
    for (const char* format : {"V:[icon(height)]", "H:[icon(width)]"}) {
        if (auto made = orvo::constraintsWithVisualFormat(format, metrics, views); made.ok()) {
            icon_->addConstraints(*made);
        }
    }
}
