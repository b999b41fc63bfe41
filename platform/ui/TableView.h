// orvo::TableView: a scrolling list of rows in sections, filled by its data source.
//
// reloadData() asks the data source for every row's cell and lays the cells out top to bottom:
// rowHeight() apart, with sectionSpacing() before each section in the grouped style. Cells the
// table no longer shows go to a pool by reuse identifier, for dequeueReusableCell(). A table that
// was never loaded loads itself when it enters a window or when a row is asked for. Selection
// goes through selectRowByPerson() (the tapRow driver): the delegate may redirect or refuse it.
//
// Data source and delegate are held weakly. Threads: main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/View.h"

namespace orvo {

enum class TableViewStyle { plain = 0, grouped = 1 };

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

class TableView : public View {
public:
    TableView(Rect frame, TableViewStyle style) : View(frame), style_(style) {}

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& source) { dataSource_ = source; }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) { delegate_ = delegate; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    double sectionSpacing() const { return style_ == TableViewStyle::grouped ? 10 : 0; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool showsHorizontalScrollIndicator() const { return horizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { horizontalIndicator_ = shows; }
    bool showsVerticalScrollIndicator() const { return verticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { verticalIndicator_ = shows; }
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets inset) { separatorInset_ = inset; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view) { backgroundView_ = std::move(view); }

    void reloadData();
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // The cell shown for the row, loading the table first if it never was; none past the end.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath indexPath);
    std::size_t numberOfRows(std::size_t section);
    std::optional<IndexPath> selectedRow() const { return selected_; }
    // A person's tap on the row; false when nothing got selected.
    bool selectRowByPerson(IndexPath indexPath);

    std::string className() const override { return "TableView"; }

protected:
    void didMoveToWindow() override;

private:
    void clearCells();

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    bool scrollEnabled_ = true;
    bool horizontalIndicator_ = true;
    bool verticalIndicator_ = true;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> backgroundView_;
    bool loaded_ = false;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> cells_;
    std::multimap<std::string, std::shared_ptr<TableViewCell>> reusePool_;
    std::optional<IndexPath> selected_;
};

}  // namespace orvo
