// orvo::TableViewCell: one row of a table view, with a content view that holds what the row
// shows, the standard labels and image of its style (made on first use, inside the content view),
// an accessory at its right edge (one of the system's marks, or a view of the caller's, which
// wins), a reuse identifier, a selection style and the inset of the separator line below it (its
// own when set, else its table's, else 15 points on the left).
//
// prepareForReuse() runs when the table takes the cell from its reuse pool; the base does
// nothing. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orvo {

enum class TableViewCellStyle { standard = 0, value1 = 1, value2 = 2, subtitle = 3 };
enum class TableViewCellSelectionStyle { none = 0, blue = 1, gray = 2, standard = 3 };
enum class TableViewCellAccessoryType {
    none = 0,
    disclosureIndicator = 1,
    detailDisclosureButton = 2,
    checkmark = 3,
    detailButton = 4,
};

class TableViewCell : public View {
public:
    static constexpr double kAccessoryMargin = 15;

    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier, Rect frame);

    static std::shared_ptr<TableViewCell> make(TableViewCellStyle style,
                                               std::string reuseIdentifier,
                                               Rect frame = Rect::make(0, 0, 320, 44));
    // The same for a subclass whose constructor takes (style, reuse identifier, frame).
    template <class T>
    static std::shared_ptr<T> make(TableViewCellStyle style, std::string reuseIdentifier,
                                   Rect frame = Rect::make(0, 0, 320, 44)) {
        return std::make_shared<T>(style, std::move(reuseIdentifier), frame);
    }

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // The style's labels and image view, made on first use.
    const std::shared_ptr<Label>& textLabel();
    const std::shared_ptr<Label>& detailTextLabel();
    const std::shared_ptr<ImageView>& imageView();
    // Shows the image at the content's left edge, centred vertically at its own size, and moves
    // the text label to begin after it (back to the edge without an image), as the standard
    // cells lay them out.
    void setImage(std::shared_ptr<Image> image);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    // Selected, and shown highlighted unless the selection style is none.
    bool isHighlighted() const {
        return selected_ && selectionStyle_ != TableViewCellSelectionStyle::none;
    }
    void setSelected(bool selected) { selected_ = selected; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type) { accessoryType_ = type; }
    // A view shown in place of the accessory mark; it becomes a subview of the cell, at its
    // right edge, centred vertically.
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    // Whether the accessory mark is a button of its own (the detail buttons).
    bool hasAccessoryButton() const;

    EdgeInsets separatorInset() const;
    void setSeparatorInset(EdgeInsets inset) { separatorInset_ = inset; }

    // Set by the table while it edits.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { editing_ = editing; }

    virtual void prepareForReuse() {}

    std::string className() const override { return "TableViewCell"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::standard;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::none;
    std::shared_ptr<View> accessoryView_;
    std::optional<EdgeInsets> separatorInset_;
    bool selected_ = false;
    bool editing_ = false;
};

}  // namespace orvo
