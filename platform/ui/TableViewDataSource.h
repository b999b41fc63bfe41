// orvo::TableViewDataSource and orvo::TableViewDelegate: what a table view asks about its
// sections and rows and what it tells about selection, headers, editing and swipes. Optional
// questions have the defaults written here (those of the system: every row can be edited, with
// the delete style, and a swipe offers the style's own action).
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace orvo {

class TableView;
class TableViewCell;
class TableViewHeaderFooterView;

enum class TableViewCellEditingStyle { none = 0, remove = 1, insert = 2 };

// One button that a swipe across a row uncovers.
struct SwipeAction {
    enum class Style { normal, destructive };

    Style style = Style::normal;
    std::u16string title;
    std::function<void()> handler;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual std::size_t numberOfSections(TableView&) { return 1; }
    virtual std::size_t numberOfRowsInSection(TableView&, std::size_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) = 0;
    // A section's header and footer texts; none shows no header or footer.
    virtual std::optional<std::u16string> titleForHeader(TableView&, std::size_t) {
        return std::nullopt;
    }
    virtual std::optional<std::u16string> titleForFooter(TableView&, std::size_t) {
        return std::nullopt;
    }
    virtual bool canEditRow(TableView&, IndexPath) { return true; }
    // The person confirmed the row's editing style (the delete button of the editing mode, or
    // the swipe's own action).
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;

    // The row to select instead, or none to select nothing.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath indexPath) {
        return indexPath;
    }
    virtual void didSelectRow(TableView&, IndexPath) {}
    // A person's tap took the row's selection away (multiple selection while editing).
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual void willDisplayHeader(TableView&, TableViewHeaderFooterView&, std::size_t) {}
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) {
        return TableViewCellEditingStyle::remove;
    }
    // The buttons a swipe uncovers, in order from the right edge; none: the editing style's own
    // (a destructive "Delete" for the delete style, nothing for the others). An empty list
    // uncovers nothing.
    virtual std::optional<std::vector<SwipeAction>> trailingSwipeActions(TableView&, IndexPath) {
        return std::nullopt;
    }
    virtual void accessoryButtonTapped(TableView&, IndexPath) {}
};

}  // namespace orvo
