/*
 * Takes two text keys from the layout's properties and builds a label for each one given.
 * viewDidLoad adds the labels and then runs viewDidLayoutSubviews itself, so the wrap widths are
 * set once loading ends. The view owns the labels; the controller only watches them.
 */
#include "app/QVKSimpleTextNoticeController.h"

#include "app/QVKTexts.h"

namespace {

// A missing key and a value that is not text both give "", which viewDidLoad takes as no label.
std::string textOf(const orvo::Dictionary& properties, const char* key) {
    const auto found = properties.find(key);
    return found != properties.end() && found->second.text() ? *found->second.text() : "";
}

}  // namespace

QVKSimpleTextNoticeController::QVKSimpleTextNoticeController(const orvo::Dictionary& properties)
    : titleKey_(textOf(properties, "title")), subtitleKey_(textOf(properties, "subtitle")) {}

std::shared_ptr<orvo::Label> QVKSimpleTextNoticeController::addLabel(const std::string& key,
                                                                     double top) {
    // Leaves 20 points at each side: a view 320 wide gives a label 280 wide.
    auto label = std::make_shared<orvo::Label>(
        orvo::Rect{{20, top}, {view()->bounds().size.width - 40, 60}});
    label->setText(QVKTexts::utf16(QVKTexts::localized(key)));
    label->setTextAlignment(orvo::TextAlignment::center);
    view()->addSubview(label);
    return label;
}

void QVKSimpleTextNoticeController::viewDidLoad() {
    view()->setBackgroundColor(orvo::Color{1, 1, 1, 1});
    if (!titleKey_.empty()) {
        titleLabel_ = addLabel(titleKey_, 160);
    }
    if (!subtitleKey_.empty()) {
        subtitleLabel_ = addLabel(subtitleKey_, 230);
    }
    viewDidLayoutSubviews();
}

void QVKSimpleTextNoticeController::viewDidLayoutSubviews() {
    if (auto title = titleLabel()) {
        preferredTitleWidth_ = title->frame().size.width;
    }
    if (auto subtitle = subtitleLabel()) {
        preferredSubtitleWidth_ = subtitle->frame().size.width;
    }
    view()->layoutIfNeeded();
}
