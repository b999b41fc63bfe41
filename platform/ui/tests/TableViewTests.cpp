// Table views beyond plain rows: titled sections, accessories, editing with delete and multiple
// selection, swipes, batches of updates checked against the data source, scrolling; and the
// table-view controller's edit item and cleared selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Describe.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Sections of named rows that can be changed between updates; records what the table told it.
class Shelves : public TableViewDataSource, public TableViewDelegate {
public:
    // The answers are read from `rows` at each call. A test therefore changes `rows` first and
    // then tells the table, which compares the new counts with those it knew.
    std::size_t numberOfSections(TableView&) override { return rows.size(); }
    std::size_t numberOfRowsInSection(TableView&, std::size_t section) override {
        return rows[section].size();
    }
    // A cell from the pool may still show another row's content, so the text and the accessory are
    // set for new and reused cells alike.
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCell("shelf");
        if (!cell) {
            cell = TableViewCell::make(TableViewCellStyle::standard, "shelf");
        }
        cell->textLabel()->setText(rows[path.section][path.row]);
        cell->setAccessoryType(path.row == 0 ? TableViewCellAccessoryType::detailButton
                                             : TableViewCellAccessoryType::checkmark);
        return cell;
    }
    // Returning nullopt means the section gets no header view at all, which is why headerView(1)
    // is null in the first test.
    std::optional<std::u16string> titleForHeader(TableView&, std::size_t section) override {
        return section == 0 ? std::optional<std::u16string>(u"First") : std::nullopt;
    }
    // When `footers` is filled it replaces the "End" rule completely, and sections beyond its end
    // have no footer.
    std::optional<std::u16string> titleForFooter(TableView&, std::size_t section) override {
        if (!footers.empty()) {
            return section < footers.size() ? std::optional(footers[section]) : std::nullopt;
        }
        return section == rows.size() - 1 ? std::optional<std::u16string>(u"End") : std::nullopt;
    }
    // Makes the rows of section 1 the ones that can be neither swiped nor deleted.
    bool canEditRow(TableView&, IndexPath path) override { return path.section == 0; }
    // The row leaves `rows` before the table is told. deleteRows checks its result against the
    // data source: deleting one of three rows is accepted only if the source already answers 2.
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                            IndexPath path) override {
        committed.push_back(path);
        if (style == TableViewCellEditingStyle::remove) {
            rows[path.section].erase(rows[path.section].begin() +
                                     static_cast<std::ptrdiff_t>(path.row));
            EXPECT_TRUE(table.deleteRows({path}, TableViewRowAnimation::automatic).ok());
        }
    }
    // Writes the title and the section as one string, such as "First@0". The section is a single
    // character counted up from '0', so this reads properly for sections 0 to 9.
    void willDisplayHeader(TableView&, TableViewHeaderFooterView& view,
                           std::size_t section) override {
        headersShown.push_back(view.textLabel()->text() + u"@" +
                               std::u16string(1, char16_t(u'0' + section)));
    }
    void didDeselectRow(TableView&, IndexPath path) override { deselected.push_back(path); }
    void accessoryButtonTapped(TableView&, IndexPath path) override { accessories.push_back(path); }
    // A list returned here takes the place of the usual "Delete", so row 1 offers "Stop" and
    // nothing else. The action holds its own copy of the path because it runs after this call has
    // returned.
    std::optional<std::vector<SwipeAction>> trailingSwipeActions(TableView&,
                                                                 IndexPath path) override {
        if (path.row != 1) {
            return std::nullopt;  // the editing style's own
        }
        return std::vector<SwipeAction>{
            {SwipeAction::Style::normal, u"Stop", [this, path] { stopped.push_back(path); }}};
    }

    std::vector<std::vector<std::u16string>> rows{{u"a", u"b", u"c"}, {u"d"}};
    std::vector<std::u16string> footers;  // by section; when empty, "End" under the last
    std::vector<std::u16string> headersShown;
    std::vector<IndexPath> committed, deselected, accessories, stopped;
};

class TableViewTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The content of the default rows is 252 high, more than the frame's 200.
        table_ = std::make_shared<TableView>(Rect::make(0, 0, 320, 200), TableViewStyle::grouped);
        table_->setDataSource(shelves_);
        table_->setDelegate(shelves_);
        host().addSubview(table_);
    }
    // Reads the text from the table's cell and not from `rows`, so it shows what the table has
    // really taken over. The cell is not checked, so the path must name an existing row.
    std::u16string text(IndexPath path) { return table_->cellForRow(path)->textLabel()->text(); }

    std::shared_ptr<Shelves> shelves_ = std::make_shared<Shelves>();
    std::shared_ptr<TableView> table_;
};

TEST_F(TableViewTest, SectionsShowTheirTitlesAroundTheirRows) {
    ASSERT_NE(table_->headerView(0), nullptr);
    EXPECT_EQ(table_->headerView(0)->textLabel()->text(), u"First");
    EXPECT_EQ(table_->headerView(1), nullptr);
    EXPECT_EQ(table_->footerView(0), nullptr);
    EXPECT_EQ(table_->footerView(1)->textLabel()->text(), u"End");
    // Only a header that exists is announced; section 1 has no title and leaves no entry.
    EXPECT_EQ(shelves_->headersShown, (std::vector<std::u16string>{u"First@0"}));
    // spacing 10, header 28, three rows of 44, spacing 10, one row, footer 28
    EXPECT_EQ(table_->cellForRow({0, 0})->frame().minY(), 38);
    // The first row begins at 10 + 28 = 38. Three rows end at 38 + 132 = 170, and the next
    // section's spacing brings its row to 180. That row and the footer end at 180 + 44 + 28 = 252.
    EXPECT_EQ(table_->cellForRow({1, 0})->frame().minY(), 180);
    EXPECT_EQ(table_->contentSize().height, 252);
    const std::string dump = describe(*table_);
    EXPECT_NE(dump.find("accessory=detail"), std::string::npos) << dump;
    EXPECT_NE(dump.find("accessory=checkmark"), std::string::npos) << dump;

    // The cover is added last and so lies on top. A reload lays out the rows anew and must put
    // them below it, or they would hide it.
    auto cover = std::make_shared<View>(table_->bounds());
    table_->addSubview(cover);
    table_->reloadData();
    EXPECT_EQ(table_->subviews().back(), cover) << "a cover stays above the rows laid out anew";
}

TEST_F(TableViewTest, AccessoriesSwipesAndTheEditingDeleteReachOnlyRowsThatOfferThem) {
    EXPECT_TRUE(driver::tapAccessory(*table_, {0, 0}).ok());
    EXPECT_FALSE(driver::tapAccessory(*table_, {0, 1}).ok()) << "a checkmark is no button";
    EXPECT_EQ(shelves_->accessories, (std::vector<IndexPath>{{0, 0}}));

    // A row of its own swipe actions, a row with the style's "Delete", a row that cannot edit.
    EXPECT_FALSE(driver::swipe(*table_, {0, 1}, u"Delete").ok());
    // "Stop" only runs its handler and removes nothing, so row {0, 2} is still "c" for the
    // deletion further down.
    EXPECT_TRUE(driver::swipe(*table_, {0, 1}, u"Stop").ok());
    EXPECT_EQ(shelves_->stopped, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_TRUE(table_->swipeActions({1, 0}).empty());
    EXPECT_FALSE(driver::swipe(*table_, {1, 0}, u"Delete").ok());
    // The swipe goes through commitEditingStyle, which takes "c" out of `rows` and tells the
    // table, leaving "a" and "b".
    ASSERT_TRUE(driver::swipe(*table_, {0, 2}, u"Delete").ok());
    EXPECT_EQ(table_->numberOfRows(0), 2u);
    EXPECT_EQ(text({0, 1}), u"b");

    // The delete control belongs to editing, so this fails although the row itself may be edited.
    EXPECT_FALSE(driver::deleteRow(*table_, {0, 0}).ok()) << "not editing";
    table_->setEditing(true, true);
    EXPECT_FALSE(driver::swipe(*table_, {0, 0}, u"Delete").ok()) << "editing rows are not swiped";
    EXPECT_FALSE(driver::deleteRow(*table_, {1, 0}).ok());
    ASSERT_TRUE(driver::deleteRow(*table_, {0, 0}).ok());
    EXPECT_EQ(text({0, 0}), u"b");
    // Just the two deletions that went through are here, each with the path the row had at that
    // moment. The refused attempts and "Stop" left no entry.
    EXPECT_EQ(shelves_->committed, (std::vector<IndexPath>{{0, 2}, {0, 0}}));
    // Deleting a row does not end the editing, and the row that moved up to {0, 0} shows it too.
    EXPECT_TRUE(table_->cellForRow({0, 0})->isEditing());
}

TEST_F(TableViewTest, MultipleSelectionWhileEditingTogglesRowsAndEndsWithTheEditing) {
    // Selected before the editing begins, to show that setEditing drops it.
    ASSERT_TRUE(driver::tapRow(*table_, {0, 0}).ok());
    table_->setEditing(true, false);
    EXPECT_TRUE(table_->selectedRows().empty()) << "editing starts with nothing selected";
    EXPECT_FALSE(driver::tapRow(*table_, {0, 1}).ok()) << "no selection while editing";

    // The setting takes effect although the table is already editing; the same kind of tap was
    // refused just before.
    table_->setAllowsMultipleSelectionDuringEditing(true);
    ASSERT_TRUE(driver::selectRows(*table_, {{0, 0}, {0, 2}, {1, 0}}).ok());
    EXPECT_EQ(table_->selectedRows(), (std::set<IndexPath>{{0, 0}, {0, 2}, {1, 0}}));
    ASSERT_TRUE(driver::tapRow(*table_, {0, 0}).ok());
    // The single entry comes from the second tap on the row. Row {0, 0} was also selected when the
    // editing began, and dropping that selection was not reported to the delegate.
    EXPECT_EQ(shelves_->deselected, (std::vector<IndexPath>{{0, 0}}));
    EXPECT_EQ(table_->selectedRows(), (std::set<IndexPath>{{0, 2}, {1, 0}}));

    // Ending the editing has to clear both places that know of a selection, the table's set and
    // the cells' own state.
    table_->setEditing(false, true);
    EXPECT_TRUE(table_->selectedRows().empty());
    EXPECT_FALSE(table_->cellForRow({0, 2})->isSelected());
}

TEST_F(TableViewTest, BatchesAreCheckedAgainstTheNewCountsAndKeepTheSelectionOnRowsThatStay) {
    // `change` alters the data source and `update` tells the table about it, in that order. The
    // selection is "c" at {0, 2}: a section inserted in front moves it to {1, 2}, while deleting
    // its section leaves no selection.
    struct Case {
        const char* what;
        std::function<void(Shelves&)> change;
        std::function<Status(TableView&)> update;
        bool consistent;
        std::optional<IndexPath> selectionAfter;  // of row (0, 2), "c"
    };
    const std::vector<Case> cases = {
        {"delete above the selection", [](Shelves& s) { s.rows[0].erase(s.rows[0].begin()); },
         [](TableView& t) {
             return t.deleteRows({{0, 0}}, TableViewRowAnimation::automatic);
         },
         true, IndexPath{0, 1}},
        {"insert above the selection",
         [](Shelves& s) { s.rows[0].insert(s.rows[0].begin(), u"z"); },
         [](TableView& t) {
             // The path of an insertion counts in the new state. One row added above moves "c"
             // from row 2 to row 3.
             return t.insertRows({{0, 0}}, TableViewRowAnimation::fade);
         },
         true, IndexPath{0, 3}},
        {"delete and insert in one batch",
         [](Shelves& s) {
             s.rows[0].erase(s.rows[0].begin() + 1);
             s.rows[1].push_back(u"e");
         },
         [](TableView& t) {
             // The counts can only be checked for the batch as a whole. `rows` already holds both
             // changes, so after the deletion alone section 1 would have 2 rows where the table
             // knows 1. Together they agree: 3 - 1 = 2 and 1 + 1 = 2.
             return t.performBatchUpdates([&t] {
                 EXPECT_TRUE(t.deleteRows({{0, 1}}, TableViewRowAnimation::none).ok());
                 EXPECT_TRUE(t.insertRows({{1, 1}}, TableViewRowAnimation::none).ok());
             });
         },
         true, IndexPath{0, 1}},
        {"reload the selected row", [](Shelves& s) { s.rows[0][2] = u"C"; },
         [](TableView& t) {
             // The counts do not change, but the reloaded row loses its selection even though its
             // path stays valid.
             return t.reloadRows({{0, 2}}, TableViewRowAnimation::automatic);
         },
         true, std::nullopt},
        {"a new section in front", [](Shelves& s) { s.rows.insert(s.rows.begin(), {u"n"}); },
         [](TableView& t) { return t.insertSections({0}, TableViewRowAnimation::automatic); }, true,
         IndexPath{1, 2}},
        {"delete the selected section", [](Shelves& s) { s.rows.erase(s.rows.begin()); },
         [](TableView& t) { return t.deleteSections({0}, TableViewRowAnimation::automatic); }, true,
         std::nullopt},
        {"a row taken away without telling", [](Shelves& s) { s.rows[1].clear(); },
         [](TableView& t) {
             // Section 1 went from 1 row to 0, and a reload accounts for no removal, so the table
             // expects 1 and finds 0.
             return t.reloadRows({{1, 0}}, TableViewRowAnimation::none);
         },
         false, std::nullopt},
        {"a deleted row that was never there", [](Shelves& s) { s.rows[1].clear(); },
         [](TableView& t) {
             // The bare numbers would agree here, since 1 - 1 = 0. The update is refused because
             // the old section had no row 3, so the paths are checked as well as the counts.
             return t.deleteRows({{1, 3}}, TableViewRowAnimation::none);
         },
         false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same rows. The reload makes the table learn their counts
        // again, whatever state the case before left, and has to come before the selection.
        shelves_->rows = {{u"a", u"b", u"c"}, {u"d"}};
        table_->reloadData();
        table_->selectRow({0, 2}, false, TableViewScrollPosition::none);
        c.change(*shelves_);
        const Status status = c.update(*table_);
        EXPECT_EQ(status.ok(), c.consistent) << (status.ok() ? "" : status.error().description());
        // After a refused update the expected selection is empty, since the table can no longer
        // tell where the row went.
        EXPECT_EQ(table_->selectedRow(), c.selectionAfter);
        if (c.selectionAfter) {
            EXPECT_EQ(text(*c.selectionAfter), u"c");
            EXPECT_TRUE(table_->cellForRow(*c.selectionAfter)->isSelected());
        }
        // Inconsistent or not, the table shows what the data source holds.
        for (std::size_t section = 0; section < shelves_->rows.size(); ++section) {
            for (std::size_t row = 0; row < shelves_->rows[section].size(); ++row) {
                EXPECT_EQ(text({section, row}), shelves_->rows[section][row]);
            }
        }
    }
}

TEST_F(TableViewTest, ScrollingToARowStaysWithinTheContent) {
    shelves_->rows = {std::vector<std::u16string>(20, u"r")};
    table_->reloadData();  // 10 + 28 + 20 * 44 + 28 = 946 high in a 200-point frame
    table_->scrollToRow({0, 10}, TableViewScrollPosition::top, true);
    // Row 10 begins at 38 + 10 * 44 = 478, which is below the largest offset of 746, so it can
    // really stand at the top.
    EXPECT_EQ(table_->contentOffset().y, 38 + 440);
    EXPECT_TRUE(table_->lastScrollAnimated());
    // Row 19 begins at 38 + 19 * 44 = 874, beyond the largest offset, so the table stops at 746.
    table_->scrollToRow({0, 19}, TableViewScrollPosition::top, false);
    EXPECT_EQ(table_->contentOffset().y, 946 - 200) << "not beyond the end";
    // The bottom inset adds 100 to the largest offset, giving 846. That is still less than 874, so
    // the scroll stops at the new end.
    table_->setContentInset({0, 0, 100, 0});
    table_->scrollToRow({0, 19}, TableViewScrollPosition::top, false);
    EXPECT_EQ(table_->contentOffset().y, 946 + 100 - 200) << "the inset lets it go further";
    // Row 0 lies above the visible part, which begins at 846, so the table moves up until the
    // row's top edge, 38, is at the top of the frame.
    table_->scrollToRow({0, 0}, TableViewScrollPosition::none, false);
    EXPECT_EQ(table_->contentOffset().y, 38) << "just far enough to show the row";
    // Row 1 covers 82 to 126 and the frame shows 38 to 238.
    table_->scrollToRow({0, 1}, TableViewScrollPosition::none, false);
    EXPECT_EQ(table_->contentOffset().y, 38) << "a visible row does not move the table";
}

TEST_F(TableViewTest, ALongFooterWrapsAndMakesItsSectionTaller) {
    shelves_->footers = {u"End",
                         u"What you send may include personal information, such as names and "
                         u"addresses in the attached logs."};
    table_->reloadData();
    const auto shortFooter = table_->footerView(0);
    const auto longFooter = table_->footerView(1);
    ASSERT_TRUE(shortFooter && longFooter);
    EXPECT_EQ(shortFooter->frame().size.height, TableView::kHeaderFooterHeight) << "one line";
    // Zero means no limit on the number of lines, which lets the text wrap as often as it needs.
    EXPECT_EQ(longFooter->textLabel()->numberOfLines(), 0u);
    EXPECT_GT(longFooter->frame().size.height, 2 * TableView::kHeaderFooterHeight - 12);
    // The label's real width with a practically endless height: sizeThatFits then gives the height
    // of the whole wrapped text, and a label lower than that would cut it off.
    const Size room{longFooter->textLabel()->frame().size.width, 1e9};
    EXPECT_GE(longFooter->textLabel()->frame().size.height,
              longFooter->textLabel()->sizeThatFits(room).height)
        << "the whole text has room";
}

TEST_F(TableViewTest, ACellsImageSitsAtTheLeftCentredAndItsTextBeginsAfterIt) {
    auto cell = TableViewCell::make(TableViewCellStyle::standard, "Row");
    cell->textLabel()->setText(u"Drafts");
    cell->setImage(std::make_shared<Image>(Size{24, 20}, 1));
    // The image is centred in the 44-point row, (44 - 20) / 2 = 12, and begins 15 from the left.
    // The text follows after another 15, at 15 + 24 + 15 = 54, and ends at 305, which is 15 short
    // of the 320-point width.
    EXPECT_EQ(cell->imageView()->frame(), Rect::make(15, 12, 24, 20));
    EXPECT_EQ(cell->textLabel()->frame(), Rect::make(54, 0, 251, 44));
    cell->setImage(nullptr);
    EXPECT_EQ(cell->imageView()->image(), nullptr);
    EXPECT_EQ(cell->textLabel()->frame(), Rect::make(15, 0, 290, 44)) << "back at the edge";
}

TEST_F(TableViewTest, RegisteredCellsAreMadeWhenThePoolIsEmpty) {
    int made = 0;
    // The maker runs only when a cell is asked for and none waits in the pool. It is given the
    // identifier, so that the cell can carry it and be found for reuse later.
    table_->registerCell("counted", [&made](const std::string& identifier) {
        ++made;
        return TableViewCell::make(TableViewCellStyle::standard, identifier);
    });
    auto first = table_->dequeueReusableCell("counted");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->reuseIdentifier(), "counted");
    // An identifier that nobody registered gives null, which is the case Shelves handles by making
    // the cell itself. The registered maker is not called for it, so the count stays 1.
    EXPECT_EQ(table_->dequeueReusableCell("unknown"), nullptr);
    EXPECT_EQ(made, 1);
}

// A controller listing three rows.
class Listing : public TableViewController {
public:
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
        return TableViewCell::make(TableViewCellStyle::standard, "row");
    }
};

TEST_F(TableViewTest, TheControllersEditItemTogglesEditingAndAppearingClearsTheSelection) {
    auto listing = std::make_shared<Listing>();
    // The controller's view goes into the host, so the taps reach a table that is in the window.
    host().addSubview(listing->view());
    auto table = listing->tableView();
    ASSERT_TRUE(driver::tapRow(*table, {0, 1}).ok());
    // The appearance's animated flag is passed on to the clearing of the selection, which
    // lastSelectionChangeAnimated shows.
    listing->viewWillAppear(true);
    EXPECT_FALSE(table->selectedRow().has_value());
    EXPECT_TRUE(table->lastSelectionChangeAnimated());

    // The item is fetched once and changes in place, so the pointer held here shows "Done" after
    // the first tap and "Edit" after the second.
    auto edit = listing->editButtonItem();
    EXPECT_EQ(edit->title(), u"Edit");
    // One tap must switch the controller and its table together; if only one changed, the item's
    // title and the rows would disagree.
    ASSERT_TRUE(driver::tap(*edit).ok());
    EXPECT_TRUE(listing->isEditing());
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(edit->title(), u"Done");
    EXPECT_EQ(edit->style(), BarButtonItem::Style::done);
    ASSERT_TRUE(driver::tap(*edit).ok());
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(edit->title(), u"Edit");
}

}  // namespace
}  // namespace orvo
