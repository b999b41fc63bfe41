/*
 * Shows the app image that the icon names, or no image when the name is empty, and adds that name
 * to the cell's described facts.
 */
#include "app/QVKInboxCell.h"

#include "app/QVKAppImage.h"

void QVKInboxCell::setIcon(QVKTemplateImage icon) {
    icon_ = std::move(icon);
    setImage(icon_.name.empty() ? nullptr : QVKAppImage::templateNamed(icon_.name));
}

void QVKInboxCell::describeFacts(std::vector<std::string>& facts) const {
    if (!icon_.name.empty()) {
        facts.push_back("icon=" + icon_.name);
    }
    orvo::TableViewCell::describeFacts(facts);
}
