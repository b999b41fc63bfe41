#include "app/QVKInboxCell.h"

void QVKInboxCell::describeFacts(std::vector<std::string>& facts) const {
    if (!icon_.name.empty()) {
        facts.push_back("icon=" + icon_.name);
    }
    orvo::TableViewCell::describeFacts(facts);
}
