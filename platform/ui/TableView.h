// orvo::TableView: a scrolling list of rows in sections, filled by its data source.
//
// reloadData() asks the data source for every section's header and footer title and every row's
// cell, and lays them out top to bottom: in the grouped style sectionSpacing() before each
// section, a header view for a titled header (the delegate hears willDisplayHeader()), the rows
// (rowHeight() apart, or each cell's own height when the row height is automatic), a footer view
// for a titled footer (its text wraps, and a text of several lines makes it taller); views that
// others added to the table stay above them. Cells the table no
// longer shows go to a pool by reuse identifier, for dequeueReusableCell(), which makes a new cell
// of a registered identifier when the pool has none. A table that was never loaded loads itself
// when it enters a window or when a row is asked for.
//
// Selection: selectRowByPerson() (the tapRow driver) reaches only a cell that takes touches and
// lets the delegate redirect or refuse it.
// While editing, a tap selects only when selection during editing is allowed; with multiple
// selection during editing a tap on a selected row deselects it (didDeselectRow). selectRow()
// and deselectRow() are the program's own and tell the delegate nothing.
//
// Editing: setEditing() marks the table and its cells; the editing mode's delete button
// (commitEditingByPerson()) and a swipe (swipeActions()) go through the data source's
// canEditRow() and the delegate's editing style and swipe actions.
//
// Updates: insert/delete/reload of rows and sections between beginUpdates() and endUpdates()
// (or one call alone) are checked against the data source's new counts once the batch ends
// (TableViewBatch.h); the table then lays itself out again and keeps the selection on the rows
// that stay. A batch that does not add up is refused with an error and the table reloads all.
//
// Scrolling: a content offset within the content size and insets; scrollToRow() and
// scrollRectToVisible() move it, at once (headless), remembering whether it was asked animated.
//
// Data source and delegate are held weakly. Threads: main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/TableViewBatch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/View.h"

namespace orvo {

enum class TableViewStyle { plain = 0, grouped = 1 };
enum class TableViewRowAnimation { none, automatic, fade };
enum class TableViewScrollPosition { none, top, middle, bottom };

// A row height that each cell decides for itself.
inline constexpr double kTableViewAutomaticDimension = -1;

class TableView : public View {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string&)>;
    static constexpr double kHeaderFooterHeight = 28;

    TableView(Rect frame, TableViewStyle style) : View(frame), style_(style) {}

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& source) { dataSource_ = source; }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) { delegate_ = delegate; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; }
    double estimatedSectionFooterHeight() const { return estimatedFooterHeight_; }
    void setEstimatedSectionFooterHeight(double height) { estimatedFooterHeight_ = height; }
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

    // Cells and their reuse.
    void reloadData();
    void registerCell(const std::string& identifier, CellFactory factory);
    // A pooled cell of the identifier (after its prepareForReuse()), else a new one when the
    // identifier is registered, else none.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // The cell shown for the row, loading the table first if it never was; none past the end.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath indexPath);
    std::size_t numberOfSections();
    std::size_t numberOfRows(std::size_t section);
    std::shared_ptr<TableViewHeaderFooterView> headerView(std::size_t section) const;
    std::shared_ptr<TableViewHeaderFooterView> footerView(std::size_t section) const;
    // Where the row lies in the table's content; none for a row the table does not show.
    std::optional<Rect> rectForRow(IndexPath indexPath);

    // Selection.
    std::optional<IndexPath> selectedRow() const;
    const std::set<IndexPath>& selectedRows() const { return selected_; }
    // A person's tap on the row; false when nothing got selected or deselected.
    bool selectRowByPerson(IndexPath indexPath);
    void selectRow(IndexPath indexPath, bool animated, TableViewScrollPosition position);
    void deselectRow(IndexPath indexPath, bool animated);
    bool lastSelectionChangeAnimated() const { return lastSelectionAnimated_; }
    bool allowsSelectionDuringEditing() const { return selectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { selectionDuringEditing_ = allows; }
    bool allowsMultipleSelectionDuringEditing() const { return multipleDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool allows) { multipleDuringEditing_ = allows; }

    // Editing.
    bool isEditing() const { return editing_; }
    // Leaving the editing mode clears the selection when several rows could be selected.
    void setEditing(bool editing, bool animated);
    bool lastEditingChangeAnimated() const { return lastEditingAnimated_; }
    // The buttons a swipe across the row uncovers; an empty list when it cannot be swiped.
    std::vector<SwipeAction> swipeActions(IndexPath indexPath);
    // The editing mode's delete (or insert) button of the row; false when the row has none.
    bool commitEditingByPerson(IndexPath indexPath);
    // The row's detail button; false when the row shows none.
    bool tapAccessoryByPerson(IndexPath indexPath);

    // Updates.
    void beginUpdates();
    [[nodiscard]] Status endUpdates();
    [[nodiscard]] Status performBatchUpdates(const std::function<void()>& updates);
    [[nodiscard]] Status insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation);
    [[nodiscard]] Status deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation);
    [[nodiscard]] Status reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation);
    [[nodiscard]] Status insertSections(const std::set<std::size_t>& sections,
                                        TableViewRowAnimation);
    [[nodiscard]] Status deleteSections(const std::set<std::size_t>& sections,
                                        TableViewRowAnimation);
    [[nodiscard]] Status reloadSections(const std::set<std::size_t>& sections,
                                        TableViewRowAnimation);

    // Scrolling.
    Point contentOffset() const { return contentOffset_; }
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets inset) { contentInset_ = inset; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets inset) { indicatorInsets_ = inset; }
    void scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated);
    void scrollRectToVisible(Rect rect, bool animated);
    bool lastScrollAnimated() const { return lastScrollAnimated_; }

    std::string className() const override { return "TableView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

protected:
    void didMoveToWindow() override;

private:
    void layOut();
    void clearCells();
    void removeCellsNoLongerShown(const std::vector<std::shared_ptr<TableViewCell>>& before);
    // Views put on the table by others (a cover) stay above the rows it lays out.
    void keepOwnViewsInFront();
    double layOutSection(std::size_t section, double y, TableViewDataSource& source);
    std::shared_ptr<TableViewHeaderFooterView> makeHeaderFooter(const std::u16string& title,
                                                                double y);
    // A footer's text wraps: one longer than a line makes the footer as much taller.
    void wrapFooter(TableViewHeaderFooterView& footer) const;
    bool selectsSeveral() const { return editing_ && multipleDuringEditing_; }
    std::vector<std::size_t> rowCounts();  // what the data source answers now
    [[nodiscard]] Status single(const std::function<void(TableViewBatch&)>& change);
    void scrollTo(double y, bool animated);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    double estimatedRowHeight_ = 0;
    double sectionFooterHeight_ = kHeaderFooterHeight;
    double estimatedFooterHeight_ = 0;
    bool scrollEnabled_ = true;
    bool horizontalIndicator_ = true;
    bool verticalIndicator_ = true;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> backgroundView_;
    bool loaded_ = false;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> cells_;
    std::map<std::size_t, std::shared_ptr<TableViewHeaderFooterView>> headers_;
    std::map<std::size_t, std::shared_ptr<TableViewHeaderFooterView>> footers_;
    std::multimap<std::string, std::shared_ptr<TableViewCell>> reusePool_;
    std::map<std::string, CellFactory> factories_;
    std::set<IndexPath> selected_;
    bool lastSelectionAnimated_ = false;
    bool selectionDuringEditing_ = false;
    bool multipleDuringEditing_ = false;
    bool editing_ = false;
    bool lastEditingAnimated_ = false;
    int updateDepth_ = 0;
    TableViewBatch batch_;
    std::vector<std::size_t> shownCounts_;  // rows per section at the last layout
    Point contentOffset_;
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    bool lastScrollAnimated_ = false;
};

}  // namespace orvo
