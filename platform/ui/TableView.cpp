/*
 * Lays out a table by asking its data source for each section's titles and cells and stacking them
 * from top to bottom, then keeps track of selection. layOut() moves the shown cells into a reuse
 * pool, from which dequeueReusableCell() serves the data source while new rows are built, and
 * afterwards removes the cells that were not shown again. The first layout happens on entering a
 * window or when a row is first asked for. Selection is stored by index path, so it outlives the
 * cells that display it.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <limits>

namespace orvo {

void TableView::reloadData() {
    layOut();
}

void TableView::layOut() {
    // The cells shown before stay in the table while it lays out again: one shown again keeps
    // its place in the window (a first responder inside it keeps the focus); the others leave
    // afterwards.
    std::vector<std::shared_ptr<TableViewCell>> shownBefore;
    for (const auto& [indexPath, cell] : cells_) {
        shownBefore.push_back(cell);
    }
    clearCells();
    // Set before the data source is called: if it asks for cellForRow() while answering, that must
    // not start another layout inside this one.
    loaded_ = true;
    shownCounts_.clear();
    auto source = dataSource();
    double y = 0;
    if (source) {
        const std::size_t sections = source->numberOfSections(*this);
        for (std::size_t section = 0; section < sections; ++section) {
            y = layOutSection(section, y, *source);
        }
    }
    contentSize_ = Size{frame().size.width, y};
    removeCellsNoLongerShown(shownBefore);
    keepOwnViewsInFront();
}

// Runs after the new layout, when cells_ holds the final set. A data source may return a cell it
// kept itself instead of dequeuing it; that cell is still in the pool from clearCells(), and the
// last line takes it out so that it is not handed out for a second row.
void TableView::removeCellsNoLongerShown(
    const std::vector<std::shared_ptr<TableViewCell>>& before) {
    const auto shown = [this](const std::shared_ptr<TableViewCell>& cell) {
        return std::any_of(cells_.begin(), cells_.end(),
                           [&cell](const auto& entry) { return entry.second == cell; });
    };
    for (const auto& cell : before) {
        if (!shown(cell)) {
            cell->removeFromSuperview();
        }
    }
    std::erase_if(reusePool_, [&shown](const auto& entry) { return shown(entry.second); });
}

// Collects first and moves afterwards, because bringing a view to the front reorders the list
// being walked. Moving them in turn keeps their own order: own1, cell, own2 becomes cell, own1,
// own2.
void TableView::keepOwnViewsInFront() {
    std::vector<std::shared_ptr<View>> own;
    for (const auto& subview : subviews()) {
        if (!dynamic_cast<TableViewCell*>(subview.get()) &&
            !dynamic_cast<TableViewHeaderFooterView*>(subview.get())) {
            own.push_back(subview);
        }
    }
    for (const auto& view : own) {
        bringSubviewToFront(view);
    }
}

// Takes the y where the section starts and returns the y where it ends, which is the next
// section's start. A row without a cell takes no height but still counts in shownCounts_.
double TableView::layOutSection(std::size_t section, double y, TableViewDataSource& source) {
    y += sectionSpacing();
    if (auto title = source.titleForHeader(*this, section)) {
        auto header = makeHeaderFooter(*title, y);
        headers_[section] = header;
        if (auto delegate = this->delegate()) {
            delegate->willDisplayHeader(*this, *header, section);
        }
        y += kHeaderFooterHeight;
    }
    const std::size_t rows = source.numberOfRowsInSection(*this, section);
    shownCounts_.push_back(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        auto cell = source.cellForRow(*this, {section, row});
        if (!cell) {
            continue;
        }
        double height = rowHeight_;
        // A cell that already has a height keeps it, say 60. With no height, an estimate of 30
        // gives 44 and an estimate of 80 gives 80.
        if (height == kTableViewAutomaticDimension) {
            height = cell->frame().size.height > 0 ? cell->frame().size.height
                                                   : std::max(estimatedRowHeight_, 44.0);
        }
        cell->setFrame(Rect::make(0, y, frame().size.width, height));
        // A reused cell still carries the state of its previous row, so selection and editing are
        // set again from the table.
        cell->setSelected(selected_.count({section, row}) != 0);
        cell->setEditing(editing_);
        addSubview(cell);
        cells_[{section, row}] = cell;
        y += height;
    }
    if (auto title = source.titleForFooter(*this, section)) {
        auto footer = makeHeaderFooter(*title, y);
        wrapFooter(*footer);
        footers_[section] = footer;
        y += footer->frame().size.height;
    }
    return y;
}

std::shared_ptr<TableViewHeaderFooterView> TableView::makeHeaderFooter(const std::u16string& title,
                                                                       double y) {
    auto view = std::make_shared<TableViewHeaderFooterView>(
        Rect::make(0, y, frame().size.width, kHeaderFooterHeight));
    view->textLabel()->setText(title);
    addSubview(view);
    return view;
}

// Measures the text before and after lifting the line limit and grows the footer by the
// difference, keeping the space around a single line. With 20 for one line and 60 wrapped, the
// footer becomes kHeaderFooterHeight + 40; text that fits leaves it unchanged.
void TableView::wrapFooter(TableViewHeaderFooterView& footer) const {
    Label& label = *footer.textLabel();
    const Size room{label.frame().size.width, std::numeric_limits<double>::max()};
    const double oneLine = label.sizeThatFits(room).height;
    label.setNumberOfLines(0);
    const double wrapped = label.sizeThatFits(room).height;
    if (wrapped > oneLine) {
        Rect frame = footer.frame();
        frame.size.height = wrapped + (kHeaderFooterHeight - oneLine);
        footer.setFrame(frame);
    }
}

void TableView::registerCell(const std::string& identifier, CellFactory factory) {
    factories_[identifier] = std::move(factory);
}

// A pooled cell leaves the pool before it is returned, so it cannot serve two rows. Null when the
// pool has none and no factory is registered.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it != reusePool_.end()) {
        auto cell = it->second;
        reusePool_.erase(it);
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(identifier);
    return factory == factories_.end() ? nullptr : factory->second(identifier);
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath indexPath) {
    if (!loaded_) {
        reloadData();
    }
    auto it = cells_.find(indexPath);
    return it == cells_.end() ? nullptr : it->second;
}

std::size_t TableView::numberOfSections() {
    auto source = dataSource();
    return source ? source->numberOfSections(*this) : 0;
}

std::size_t TableView::numberOfRows(std::size_t section) {
    auto source = dataSource();
    return source && section < source->numberOfSections(*this)
               ? source->numberOfRowsInSection(*this, section)
               : 0;
}

// Asks the data source afresh, whereas shownCounts_ holds the counts of the last layout.
std::vector<std::size_t> TableView::rowCounts() {
    std::vector<std::size_t> counts;
    auto source = dataSource();
    const std::size_t sections = source ? source->numberOfSections(*this) : 0;
    for (std::size_t section = 0; section < sections; ++section) {
        counts.push_back(source->numberOfRowsInSection(*this, section));
    }
    return counts;
}

// Does not trigger a layout, unlike cellForRow(), so it is null before the first one.
std::shared_ptr<TableViewHeaderFooterView> TableView::headerView(std::size_t section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<TableViewHeaderFooterView> TableView::footerView(std::size_t section) const {
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

std::optional<Rect> TableView::rectForRow(IndexPath indexPath) {
    auto cell = cellForRow(indexPath);
    return cell ? std::optional<Rect>(cell->frame()) : std::nullopt;
}

std::optional<IndexPath> TableView::selectedRow() const {
    return selected_.empty() ? std::nullopt : std::optional<IndexPath>(*selected_.begin());
}

// Selects as a tap does, telling the delegate, which selectRow() does not. With several rows
// allowed, a tap on a selected row deselects it without asking willSelectRow(). Otherwise the
// delegate may answer another row, or none to refuse; the answer is looked up again since it need
// not have a cell.
bool TableView::selectRowByPerson(IndexPath indexPath) {
    auto cell = cellForRow(indexPath);
    if (!cell || !cell->isUserInteractionEnabled() ||
        (editing_ && !selectionDuringEditing_ && !selectsSeveral())) {
        return false;
    }
    auto delegate = this->delegate();
    if (selectsSeveral() && selected_.count(indexPath)) {
        deselectRow(indexPath, false);
        if (delegate) {
            delegate->didDeselectRow(*this, indexPath);
        }
        return true;
    }
    std::optional<IndexPath> chosen = indexPath;
    if (delegate) {
        chosen = delegate->willSelectRow(*this, indexPath);
    }
    if (!chosen || !cellForRow(*chosen)) {
        return false;
    }
    selectRow(*chosen, false, TableViewScrollPosition::none);
    if (delegate) {
        delegate->didSelectRow(*this, *chosen);
    }
    return true;
}

void TableView::selectRow(IndexPath indexPath, bool animated, TableViewScrollPosition position) {
    auto cell = cellForRow(indexPath);
    if (!cell) {
        return;
    }
    if (!selectsSeveral()) {
        for (const auto& previous : selected_) {
            if (auto shown = cellForRow(previous)) {
                shown->setSelected(false);
            }
        }
        selected_.clear();
    }
    selected_.insert(indexPath);
    cell->setSelected(true);
    lastSelectionAnimated_ = animated;
    if (position != TableViewScrollPosition::none) {
        scrollToRow(indexPath, position, animated);
    }
}

void TableView::deselectRow(IndexPath indexPath, bool animated) {
    // A row that was not selected changes nothing, lastSelectionAnimated_ included.
    if (selected_.erase(indexPath) == 0) {
        return;
    }
    if (auto cell = cellForRow(indexPath)) {
        cell->setSelected(false);
    }
    lastSelectionAnimated_ = animated;
}

void TableView::didMoveToWindow() {
    // Also called on leaving a window, when window() is null; a table already laid out is not
    // reloaded.
    if (!loaded_ && window()) {
        reloadData();
    }
}

// Cells go to the pool but stay in the view tree, for layOut() to keep or remove later. Headers
// and footers are not reused and leave at once.
void TableView::clearCells() {
    for (auto& [indexPath, cell] : cells_) {
        reusePool_.emplace(cell->reuseIdentifier(), cell);
    }
    cells_.clear();
    for (auto* views : {&headers_, &footers_}) {
        for (auto& [section, view] : *views) {
            view->removeFromSuperview();
        }
        views->clear();
    }
}

void TableView::describeFacts(std::vector<std::string>& facts) const {
    if (editing_) {
        facts.push_back("editing");
    }
    View::describeFacts(facts);
}

}  // namespace orvo
