// orvo::TableViewHeaderFooterView: the view a table shows above or below a section for its title,
// with the title in its text label. The table makes one per titled header or footer at each
// layout and tells its delegate before it shows a header (TableViewDelegate::willDisplayHeader).
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orvo {

class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(Rect frame);

    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }

    std::string className() const override { return "TableViewHeaderFooterView"; }

private:
    std::shared_ptr<Label> textLabel_;
};

}  // namespace orvo
