// QVKInboxItemCell: a mailbox row: the item's title, its subtitle (area) and date, the unread
// mark and a faux disclosure mark tinted light grey. The row's views are laid out as the
// list's prototype cell lays them: the marks at the edges, the texts between them.
//
// Threads: main queue only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

inline constexpr const char* kQVKMailboxItemCellIdentifier = "QVKMailboxItemCell";
inline constexpr const char* kQVKOutboxItemCellIdentifier = "QVKOutboxItemCell";

class QVKInboxItemCell : public orvo::TableViewCell {
public:
    QVKInboxItemCell(orvo::TableViewCellStyle style, std::string reuseIdentifier, orvo::Rect frame);

    // The cell of the prototype: its views made and set up.
    template <class T = QVKInboxItemCell>
    static std::shared_ptr<T> makePrototype(const std::string& identifier) {
        auto cell = orvo::TableViewCell::make<T>(orvo::TableViewCellStyle::standard, identifier,
                                                 orvo::Rect::make(0, 0, 320, 60));
        QVKInboxItemCell& base = *cell;
        base.buildViews();
        base.awakeFromLayout();
        return cell;
    }

    std::shared_ptr<orvo::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<orvo::Label> areaLabel() const { return areaLabel_.lock(); }
    std::shared_ptr<orvo::Label> dateLabel() const { return dateLabel_.lock(); }
    std::shared_ptr<orvo::ImageView> unreadImageView() const { return unreadImageView_.lock(); }
    std::shared_ptr<orvo::ImageView> fauxAccessoryView() const { return fauxAccessoryView_.lock(); }

    std::string className() const override { return "QVKInboxItemCell"; }

protected:
    // What the cell does once its views are in place.
    virtual void awakeFromLayout();
    virtual void buildViews();

private:
    std::weak_ptr<orvo::Label> titleLabel_;
    std::weak_ptr<orvo::Label> areaLabel_;
    std::weak_ptr<orvo::Label> dateLabel_;
    std::weak_ptr<orvo::ImageView> unreadImageView_;
    std::weak_ptr<orvo::ImageView> fauxAccessoryView_;
};
