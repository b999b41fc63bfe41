// QVKInboxCell: a mailbox row of the project list ("InboxCell"): the mailbox's title, its icon
// (an app image shown by the cell's image view as a template, drawn in the tint colour; its name
// is kept) and its item count as the detail text. Main queue.
#pragma once

#include <string>

#include "model/entities/QVKTemplateImage.h"
#include "platform/ui/TableViewCell.h"

class QVKInboxCell : public orvo::TableViewCell {
public:
    using orvo::TableViewCell::TableViewCell;

    const QVKTemplateImage& icon() const { return icon_; }
    void setIcon(QVKTemplateImage icon);

    std::string className() const override { return "QVKInboxCell"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    QVKTemplateImage icon_;
};
