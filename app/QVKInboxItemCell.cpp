/*
 * Builds a mailbox row in code with fixed frames computed from the content view's width.
 * buildViews() creates the subviews and keeps weak references to them; awakeFromLayout() runs
 * afterwards and tints the disclosure mark through such a reference.
 */
#include "app/QVKInboxItemCell.h"

#include "app/QVKAppImage.h"
#include "app/QVKQuestionGroupStyle.h"

QVKInboxItemCell::QVKInboxItemCell(orvo::TableViewCellStyle style, std::string reuseIdentifier,
                                   orvo::Rect frame)
    : TableViewCell(style, std::move(reuseIdentifier), frame) {}

void QVKInboxItemCell::buildViews() {
    const auto& content = contentView();
    // At a width of 320 the title spans 24 to 234, the date 236 to 296 and the disclosure mark 300
    // to 308, so they do not overlap.
    const double width = content->bounds().size.width;
    auto unread = std::make_shared<orvo::ImageView>(nullptr);
    unread->setFrame(orvo::Rect::make(6, 24, 12, 12));
    unread->setBackgroundColor(orvo::Color{0, 0.48, 1, 1});
    auto title = std::make_shared<orvo::Label>(orvo::Rect::make(24, 8, width - 110, 22));
    title->setFont(orvo::Font::boldSystemFont(kQVKBodyPointSize));
    auto area = std::make_shared<orvo::Label>(orvo::Rect::make(24, 32, width - 60, 20));
    area->setFont(QVKSubheadlineFont());
    auto date = std::make_shared<orvo::Label>(orvo::Rect::make(width - 84, 8, 60, 20));
    date->setFont(QVKSubheadlineFont());
    date->setTextAlignment(orvo::TextAlignment::right);
    auto accessory = std::make_shared<orvo::ImageView>(QVKAppImage::named("disclosure-indicator"));
    accessory->setFrame(orvo::Rect::make(width - 20, 23, 8, 13));
    for (const std::shared_ptr<orvo::View>& view :
         std::initializer_list<std::shared_ptr<orvo::View>>{unread, title, area, date, accessory}) {
        content->addSubview(view);
    }
    // The members are weak because the content view holds the subviews. A getter returns null
    // before buildViews() has run.
    titleLabel_ = title;
    areaLabel_ = area;
    dateLabel_ = date;
    unreadImageView_ = unread;
    fauxAccessoryView_ = accessory;
}

void QVKInboxItemCell::awakeFromLayout() {
    if (auto accessory = fauxAccessoryView()) {
        accessory->setTintColor(orvo::Color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1});
    }
}
