// orvo::TableViewDataSource and orvo::TableViewDelegate: what a table view asks about its rows
// and what it tells about selection. Optional questions have the defaults written here.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/ui/Geometry.h"

namespace orvo {

class TableView;
class TableViewCell;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual std::size_t numberOfSections(TableView&) { return 1; }
    virtual std::size_t numberOfRowsInSection(TableView&, std::size_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;

    // The row to select instead, or none to select nothing.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath indexPath) {
        return indexPath;
    }
    virtual void didSelectRow(TableView&, IndexPath) {}
};

}  // namespace orvo
