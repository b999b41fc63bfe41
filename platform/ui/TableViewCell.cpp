#include "platform/ui/TableViewCell.h"

namespace orvo {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier, Rect frame)
    : View(frame),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect{{0, 0}, frame.size})) {}

std::shared_ptr<TableViewCell> TableViewCell::make(TableViewCellStyle style,
                                                   std::string reuseIdentifier, Rect frame) {
    auto cell = std::make_shared<TableViewCell>(style, std::move(reuseIdentifier), frame);
    cell->addSubview(cell->contentView_);
    return cell;
}

void TableViewCell::describeFacts(std::vector<std::string>& facts) const {
    facts.push_back("reuse=" + reuseIdentifier_);
    if (isHighlighted()) {
        facts.push_back("highlighted");
    }
    View::describeFacts(facts);
}

}  // namespace orvo
