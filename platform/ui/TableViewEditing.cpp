// TableView: editing, swipes, batch updates and scrolling (the rest is in TableView.cpp).
#include <algorithm>

#include "platform/ui/TableView.h"

namespace orvo {

// Records the animation flag even when the mode does not change. On a real change it settles the
// selection first and then passes the mode to the cells held in cells_.
void TableView::setEditing(bool editing, bool animated) {
    lastEditingAnimated_ = animated;
    if (editing_ == editing) {
        return;
    }
    // Read before editing_ flips, so it describes the mode being left.
    const bool severalBefore = selectsSeveral();
    editing_ = editing;
    // Entering editing drops the selection. Leaving it drops the selection only if the old mode
    // allowed several rows, so a single selected row survives.
    if (severalBefore || editing) {
        // The loop walks a copy, so deselectRow() can change selected_ without breaking the
        // iteration.
        for (const auto& path : std::set<IndexPath>(selected_)) {
            deselectRow(path, animated);
        }
    }
    for (auto& [indexPath, cell] : cells_) {
        cell->setEditing(editing);
    }
}

// Offers buttons only for a row that has a cell and that the data source lets be edited. The
// delegate's own list comes first, and the built-in delete button is the fallback.
std::vector<SwipeAction> TableView::swipeActions(IndexPath indexPath) {
    auto source = dataSource();
    if (!cellForRow(indexPath) || !source || !source->canEditRow(*this, indexPath)) {
        return {};
    }
    auto delegate = this->delegate();
    if (delegate) {
        // An empty list is still an answer and ends the search here; only nullopt falls through to
        // the editing style.
        if (auto actions = delegate->trailingSwipeActions(*this, indexPath)) {
            return *actions;
        }
    }
    const auto style = delegate ? delegate->editingStyleForRow(*this, indexPath)
                                : TableViewCellEditingStyle::remove;
    if (style != TableViewCellEditingStyle::remove) {
        return {};
    }
    // The handler can outlive this call, so it holds the table weakly and looks up the data source
    // again when it runs. If either is gone by then, it does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    return {SwipeAction{SwipeAction::Style::destructive, u"Delete", [weak, indexPath] {
                            auto table = std::static_pointer_cast<TableView>(weak.lock());
                            auto source = table ? table->dataSource() : nullptr;
                            if (source) {
                                source->commitEditingStyle(
                                    *table, TableViewCellEditingStyle::remove, indexPath);
                            }
                        }}};
}

// Repeats the cell and data source checks of swipeActions(), but requires editing mode, ignores
// the swipe list and commits the insert style as well as the delete style.
bool TableView::commitEditingByPerson(IndexPath indexPath) {
    auto source = dataSource();
    if (!editing_ || !cellForRow(indexPath) || !source || !source->canEditRow(*this, indexPath)) {
        return false;
    }
    auto delegate = this->delegate();
    const auto style = delegate ? delegate->editingStyleForRow(*this, indexPath)
                                : TableViewCellEditingStyle::remove;
    if (style == TableViewCellEditingStyle::none) {
        return false;
    }
    source->commitEditingStyle(*this, style, indexPath);
    return true;
}

bool TableView::tapAccessoryByPerson(IndexPath indexPath) {
    auto cell = cellForRow(indexPath);
    if (!cell || !cell->hasAccessoryButton() || editing_) {
        return false;
    }
    // The tap counts as done even when no delegate is there to hear it.
    if (auto delegate = this->delegate()) {
        delegate->accessoryButtonTapped(*this, indexPath);
    }
    return true;
}

void TableView::beginUpdates() {
    // Only the outermost begin empties the batch; nested ones add to what is already collected.
    if (updateDepth_++ == 0) {
        batch_ = {};
    }
}

Status TableView::endUpdates() {
    // A nested end, or one without a begin, reports success and checks nothing. With deleteRows()
    // inside beginUpdates(), the depth goes 1, 2, 1, and only the outer endUpdates() brings it to
    // 0 and can return an error.
    if (updateDepth_ == 0 || --updateDepth_ > 0) {
        return {};
    }
    // The batch is moved out first, so updates started during the calls below collect into an
    // empty one.
    TableViewBatch batch = std::move(batch_);
    batch_ = {};
    if (!loaded_) {  // nothing was shown yet: the whole table is new
        layOut();
        return {};
    }
    const std::vector<std::size_t> before = shownCounts_;
    // The current counts are asked for after the updates have run, so the data source must hold
    // its new data by the outermost end.
    Status status = batch.check(before, rowCounts());
    std::set<IndexPath> kept;
    // If the check fails, kept stays empty: the selection is lost, but the table is still laid out
    // and the caller gets the error. Otherwise each selected row moves to its new place, and a row
    // without one is dropped.
    if (status) {
        for (const auto& path : selected_) {
            if (auto place = batch.newPlaceOf(path, before.size())) {
                kept.insert(*place);
            }
        }
    }
    selected_ = std::move(kept);
    layOut();
    return status;
}

Status TableView::performBatchUpdates(const std::function<void()>& updates) {
    beginUpdates();
    if (updates) {
        updates();
    }
    return endUpdates();
}

// Wraps one change in its own begin and end. Alone it is checked and laid out at once; inside an
// open batch it only joins that batch, and its error shows up at the outer end.
Status TableView::single(const std::function<void(TableViewBatch&)>& change) {
    beginUpdates();
    change(batch_);
    return endUpdates();
}

Status TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    return single(
        [&](TableViewBatch& batch) { batch.insertedRows.insert(rows.begin(), rows.end()); });
}

Status TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    return single(
        [&](TableViewBatch& batch) { batch.deletedRows.insert(rows.begin(), rows.end()); });
}

Status TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    return single(
        [&](TableViewBatch& batch) { batch.reloadedRows.insert(rows.begin(), rows.end()); });
}

Status TableView::insertSections(const std::set<std::size_t>& sections, TableViewRowAnimation) {
    return single([&](TableViewBatch& batch) {
        batch.insertedSections.insert(sections.begin(), sections.end());
    });
}

Status TableView::deleteSections(const std::set<std::size_t>& sections, TableViewRowAnimation) {
    return single([&](TableViewBatch& batch) {
        batch.deletedSections.insert(sections.begin(), sections.end());
    });
}

Status TableView::reloadSections(const std::set<std::size_t>& sections, TableViewRowAnimation) {
    return single([&](TableViewBatch& batch) {
        batch.reloadedSections.insert(sections.begin(), sections.end());
    });
}

void TableView::setContentOffset(Point offset, bool animated) {
    const double lowest = -contentInset_.top;
    // With insets of 64 above and 0 below and a height of 480, content 1000 high gives offsets
    // from -64 to 520. Content 100 high would give -380, so the max raises it to -64; std::clamp
    // needs its upper bound not below the lower.
    const double highest =
        std::max(lowest, contentSize_.height + contentInset_.bottom - frame().size.height);
    contentOffset_ = Point{offset.x, std::clamp(offset.y, lowest, highest)};
    lastScrollAnimated_ = animated;
}

void TableView::scrollTo(double y, bool animated) {
    setContentOffset(Point{contentOffset_.x, y}, animated);
}

void TableView::scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated) {
    auto rect = rectForRow(indexPath);
    if (!rect) {
        return;
    }
    // The height left between the insets. With a height of 480, a top inset of 64 and a row from
    // 500 to 544, it is 416, and the wanted offsets are 436 for top, 250 for middle and 64 for
    // bottom, before clamping.
    const double visible = frame().size.height - contentInset_.top - contentInset_.bottom;
    switch (position) {
        case TableViewScrollPosition::top:
            scrollTo(rect->minY() - contentInset_.top, animated);
            break;
        case TableViewScrollPosition::middle:
            scrollTo(rect->minY() - contentInset_.top - (visible - rect->size.height) / 2,
                     animated);
            break;
        case TableViewScrollPosition::bottom:
            scrollTo(rect->maxY() - contentInset_.top - visible, animated);
            break;
        case TableViewScrollPosition::none:
            scrollRectToVisible(*rect, animated);
            break;
    }
}

// Moves as little as possible: a rect starting above the visible part is aligned to its top, one
// ending below it to its bottom. A rect already in view leaves the offset alone and only records
// the flag.
void TableView::scrollRectToVisible(Rect rect, bool animated) {
    const double top = contentOffset_.y + contentInset_.top;
    const double bottom = contentOffset_.y + frame().size.height - contentInset_.bottom;
    if (rect.minY() < top) {
        scrollTo(rect.minY() - contentInset_.top, animated);
    } else if (rect.maxY() > bottom) {
        scrollTo(rect.maxY() - frame().size.height + contentInset_.bottom, animated);
    } else {
        lastScrollAnimated_ = animated;
    }
}

}  // namespace orvo
