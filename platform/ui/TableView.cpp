#include "platform/ui/TableView.h"

namespace orvo {

void TableView::reloadData() {
    clearCells();
    loaded_ = true;
    auto source = dataSource();
    if (!source) {
        return;
    }
    double y = 0;
    std::size_t sections = source->numberOfSections(*this);
    for (std::size_t section = 0; section < sections; ++section) {
        y += sectionSpacing();
        std::size_t rows = source->numberOfRowsInSection(*this, section);
        for (std::size_t row = 0; row < rows; ++row) {
            auto cell = source->cellForRow(*this, {section, row});
            if (!cell) {
                continue;
            }
            cell->setFrame(Rect::make(0, y, frame().size.width, rowHeight_));
            cell->setSelected(selected_ == IndexPath{section, row});
            addSubview(cell);
            cells_[{section, row}] = cell;
            y += rowHeight_;
        }
    }
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end()) {
        return nullptr;
    }
    auto cell = it->second;
    reusePool_.erase(it);
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath indexPath) {
    if (!loaded_) {
        reloadData();
    }
    auto it = cells_.find(indexPath);
    return it == cells_.end() ? nullptr : it->second;
}

std::size_t TableView::numberOfRows(std::size_t section) {
    auto source = dataSource();
    return source && section < source->numberOfSections(*this)
               ? source->numberOfRowsInSection(*this, section)
               : 0;
}

bool TableView::selectRowByPerson(IndexPath indexPath) {
    if (!cellForRow(indexPath)) {
        return false;
    }
    std::optional<IndexPath> chosen = indexPath;
    if (auto delegate = this->delegate()) {
        chosen = delegate->willSelectRow(*this, indexPath);
    }
    auto cell = chosen ? cellForRow(*chosen) : nullptr;
    if (!cell) {
        return false;
    }
    if (selected_) {
        if (auto previous = cellForRow(*selected_)) {
            previous->setSelected(false);
        }
    }
    selected_ = chosen;
    cell->setSelected(true);
    if (auto delegate = this->delegate()) {
        delegate->didSelectRow(*this, *chosen);
    }
    return true;
}

void TableView::didMoveToWindow() {
    if (!loaded_ && window()) {
        reloadData();
    }
}

void TableView::clearCells() {
    for (auto& [indexPath, cell] : cells_) {
        cell->removeFromSuperview();
        reusePool_.emplace(cell->reuseIdentifier(), cell);
    }
    cells_.clear();
}

}  // namespace orvo
