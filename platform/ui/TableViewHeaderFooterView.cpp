/*
 * Places the title label 15 points in from each side and lets it resize with the view.
 */
#include "platform/ui/TableViewHeaderFooterView.h"

namespace orvo {

TableViewHeaderFooterView::TableViewHeaderFooterView(Rect frame)
    : View(frame),
      textLabel_(
          std::make_shared<Label>(Rect::make(15, 0, frame.size.width - 30, frame.size.height))) {
    textLabel_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(textLabel_);
}

}  // namespace orvo
