// orvo::TableViewCell: one row of a table view, with a content view that holds what the row
// shows, a reuse identifier and a selection style. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace orvo {

enum class TableViewCellStyle { standard = 0, value1 = 1, value2 = 2, subtitle = 3 };
enum class TableViewCellSelectionStyle { none = 0, blue = 1, gray = 2, standard = 3 };

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier, Rect frame);

    // A cell with its content view in place.
    static std::shared_ptr<TableViewCell> make(TableViewCellStyle style,
                                               std::string reuseIdentifier,
                                               Rect frame = Rect::make(0, 0, 320, 44));

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    // Selected, and shown highlighted unless the selection style is none.
    bool isHighlighted() const {
        return selected_ && selectionStyle_ != TableViewCellSelectionStyle::none;
    }
    void setSelected(bool selected) { selected_ = selected; }

    std::string className() const override { return "TableViewCell"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::standard;
    bool selected_ = false;
};

}  // namespace orvo
