/*
 * Exercises the table view's geometry, cell reuse, batch and section updates, selection,
 * highlighting, swipe-to-delete, edit mode and scroll positions. Model serves as both data source
 * and delegate, holds its rows as sections of titles, and records what the table asks for and
 * tells it: how many cells it had to create, and a log of select, deselect and commit calls.
 * makeTable builds a fresh window and table around the shared Model each time, so a test can set
 * the model first and can rebuild inside a loop. The manual clock drives every animation, so tests
 * advance it step by step to read presentation frames and alphas part way through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Touches.h"
#include "platform/ui/TableView.h"
#include "support/ManualClock.h"

using namespace platform::ui;
using uitest::drag;
using uitest::tap;

namespace {

// A list of sections of row titles, with optional heights and titles, that records what the table
// asks and tells.
struct Model : TableViewDataSource, TableViewDelegate {
    // Starts with one empty section, so a table built without setting rows has one section and no
    // rows.
    std::vector<std::vector<std::string>> rows{{}};
    // Left empty, the height callback returns nullopt and the table falls back on its default row
    // height, which the tests take as 44.
    std::function<double(IndexPath)> height;
    std::vector<std::string> headerTitles;
    // nullopt lets the table style choose the height, while an explicit value, 0 included, is
    // passed through for every section.
    std::optional<double> headerHeight, footerHeight;
    // Read through implementsCommitEditingStyle, so when it is false, swiping a row reveals no
    // delete button.
    bool deletable = false;
    // Counts only the cells made because the reuse queue was empty, which lets the reuse tests
    // bound how many cells exist.
    int cellsMade = 0;
    std::vector<std::string> log;

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override {
        return static_cast<int>(rows[s].size());
    }
    // A cell taken from the queue keeps its old text until the line that sets the text below, so
    // every path goes through that line.
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tv, IndexPath p) override {
        auto cell = tv.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = TableViewCell::create(TableViewCellStyle::Default, "row");
            ++cellsMade;
        }
        cell->textLabel()->setText(rows[p.section][p.row]);
        return cell;
    }
    // Sections past the end of headerTitles get no title, but an empty string is still a title. In
    // the geometry test, section 1's "" still gets a 22-point header.
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        if (s < static_cast<int>(headerTitles.size())) return headerTitles[s];
        return std::nullopt;
    }
    bool implementsCommitEditingStyle() const override { return deletable; }
    // The row is erased from the model before the table is told to delete it, so the row count the
    // table reads back already matches the deletion.
    void tableViewCommitEditingStyle(TableView& tv, TableViewCellEditingStyle, IndexPath p) override {
        log.push_back("commit " + rows[p.section][p.row]);
        rows[p.section].erase(rows[p.section].begin() + p.row);
        tv.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Bottom);
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, IndexPath p) override {
        if (height) return height(p);
        return std::nullopt;
    }
    std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) override { return headerHeight; }
    std::optional<double> tableViewHeightForFooterInSection(TableView&, int) override { return footerHeight; }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override {
        log.push_back("select " + rows[p.section][p.row]);
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath p) override {
        log.push_back("deselect " + rows[p.section][p.row]);
    }

    // For example, numbered(3, "a") gives a0, a1, a2, and the default prefix gives r0, r1 and so
    // on.
    static std::vector<std::string> numbered(int n, const std::string& prefix = "r") {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(prefix + std::to_string(i));
        return out;
    }
};

// Keeps the order of visibleCells, which the tests compare against the rows in top-to-bottom
// order.
std::vector<std::string> visibleTexts(TableView& tv) {
    std::vector<std::string> out;
    for (auto& c : tv.visibleCells())
        out.push_back(c->textLabel()->text());
    return out;
}

class TableViewTest : public support::ManualClockTest {
  protected:
    // Each call replaces the window and the table, while model stays the same object, so looping
    // tests reset model.rows before calling. The data source and delegate are set before
    // reloadData so that the first load asks the model. The default height of 220 holds exactly
    // five rows of 44.
    std::shared_ptr<TableView> makeTable(TableViewStyle style = TableViewStyle::Plain, double height = 220) {
        window = uitest::makeWindow();
        table = View::make<TableView>(Rect{0, 0, 320, height}, style);
        table->setDataSource(&model);
        table->setDelegate(&model);
        window->addSubview(table);
        table->reloadData();
        return table;
    }
    Model model;
    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, RowGeometryWithVariableHeightsHeadersAndFooters) {
    model.rows = {Model::numbered(3, "a"), {}, Model::numbered(2, "b")};
    model.height = [](IndexPath p) { return 30.0 + 10 * p.row; };
    model.headerTitles = {"A", "", "B"};
    model.footerHeight = 5;
    auto header = View::make<View>(Rect{0, 0, 10, 50});
    makeTable();
    table->setTableHeaderView(header);

    // header view 50 | section 0: header 22, rows 30 40 50, footer 5 | section 1: header 22, footer 5
    // | section 2: header 22, rows 30 40, footer 5
    EXPECT_EQ(table->rectForHeaderInSection(0), (Rect{0, 50, 320, 22}));
    // The table header view takes the first 50 points and section 0's header takes 22 more, so row
    // 0 starts at 72 with its height of 30.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), (Rect{0, 72, 320, 30}));
    // Row 2 starts at 72 + 30 + 40 = 142 and is 30 + 10 * 2 = 50 high.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), (Rect{0, 142, 320, 50}));
    // The footer follows the last row, at 142 + 50 = 192, with its height of 5.
    EXPECT_EQ(table->rectForFooterInSection(0), (Rect{0, 192, 320, 5}));
    // The empty section 1 still has its 22-point header and 5-point footer, so it is 27 high
    // starting at 197.
    EXPECT_EQ(table->rectForSection(1), (Rect{0, 197, 320, 27}));
    // Section 2's header sits at 224, its row 0 at 246 (height 30), and its row 1 at 276 (height
    // 40).
    EXPECT_EQ(table->rectForRowAtIndexPath({2, 1}), (Rect{0, 276, 320, 40}));
    // The content ends after row 2,1 and its footer: 276 + 40 + 5 = 321.
    EXPECT_EQ(table->contentSize().height, 321);
    // Row 0,1 spans 102 to 142, so 141.9 falls just inside it.
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 141.9}), (IndexPath{0, 1}));
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 195}), std::nullopt); // a footer
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}), Rect{});          // no such row
    // The table header view spans the width at the top.
    EXPECT_EQ(header->frame(), (Rect{0, 0, 320, 50}));
    // Only rows on screen (0..220) have cells.
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"a0", "a1", "a2"}));
}

TEST_F(TableViewTest, SectionHeaderDefaultsByStyle) {
    model.rows = {Model::numbered(1), Model::numbered(1)};
    model.headerTitles = {"标题"};
    makeTable(TableViewStyle::Plain);
    // Plain: only a section with a title (or a view) gets a header.
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), TableView::kPlainSectionHeaderHeight);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0);
    EXPECT_EQ(table->rectForFooterInSection(0).height(), 0);
    auto headerView = table->headerViewForSection(0);
    ASSERT_TRUE(headerView);
    auto labels = headerView->findAll([](const View& v) { return v.className() == "Label"; });
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<Label>(labels[0])->text(), "标题");

    // Grouped: every section is set apart by a header and a footer; an explicit 0 is honoured.
    makeTable(TableViewStyle::Grouped);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), TableView::kGroupedSectionHeaderHeight);
    EXPECT_EQ(table->rectForFooterInSection(1).height(), TableView::kGroupedSectionFooterHeight);
    // Row 1,0 comes after section 0's header, its single 44-point row and its footer, then section
    // 1's own header.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).y(),
              2 * TableView::kGroupedSectionHeaderHeight + TableView::kGroupedSectionFooterHeight + 44);
    // The zero applies to every section's header, and reloadData makes the table ask for it again,
    // so row 0,0 moves to the very top.
    model.headerHeight = 0;
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 0);

    // A long footer title in a grouped table wraps and gets the height it needs.
    struct WithFooter : Model {
        std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int s) override {
            if (s == 0) return std::nullopt;
            return "联系方式: 这是一段很长的联系文字，它在一行里放不下，所以要折成好几行显示出来才行。";
        }
    } footered;
    footered.rows = model.rows;
    // Only the data source is swapped. The delegate is still model, whose footerHeight is nullopt,
    // so the footer height comes from the title.
    table->setDataSource(&footered);
    table->reloadData();
    EXPECT_EQ(table->rectForFooterInSection(0).height(), TableView::kGroupedSectionFooterHeight);
    EXPECT_GT(table->rectForFooterInSection(1).height(), 40);
}

TEST_F(TableViewTest, OwnHeaderViewsKeepTheirLayout) {
    struct WithViews : Model {
        std::shared_ptr<Label> label;
        // Each call builds a new header and replaces label, so label refers to the header most
        // recently made.
        std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) override {
            auto v = View::make<View>();
            label = View::make<Label>();
            label->setFrame({200, 5, 100, 20});
            v->addSubview(label);
            return v;
        }
        std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) override { return 30.0; }
    } views;
    views.rows = {Model::numbered(2)};
    window = uitest::makeWindow();
    table = View::make<TableView>(Rect{0, 0, 320, 300}, TableViewStyle::Plain);
    table->setDataSource(&views);
    table->setDelegate(&views);
    window->addSubview(table);
    table->reloadData();
    table->layoutIfNeeded();
    // The table sizes the header to its own width and the delegate's 30-point height, but leaves
    // the label's frame inside it untouched.
    EXPECT_EQ(table->headerViewForSection(0)->frame(), (Rect{0, 0, 320, 30}));
    EXPECT_EQ(views.label->frame(), (Rect{200, 5, 100, 20}));

    // A table header view that its owner takes out for a while stays out.
    auto panel = View::make<View>(Rect{0, 0, 320, 64});
    table->setTableHeaderView(panel);
    // The panel's 64 points plus section 0's 30-point header put the first row at 94.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 64 + 30);
    // Adding the panel to the window takes it out of the table. The later scroll and layout must
    // not pull it back.
    window->addSubview(panel);
    table->setContentOffset({0, 10});
    table->layoutIfNeeded();
    EXPECT_EQ(panel->superview(), window.get());
}

TEST_F(TableViewTest, PlainHeaderStaysAtTopWhileItsRowsScroll) {
    model.rows = {Model::numbered(10, "a"), Model::numbered(10, "b")};
    model.headerTitles = {"A", "B"};
    makeTable();
    table->setContentOffset({0, 100});
    table->layoutIfNeeded();
    // With the offset at 100, the section 0 header is pinned to the top of the visible area rather
    // than resting at 0.
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 100);
    // Section 0 ends at 22 + 440 = 462: its header is pushed up by the end of its section.
    table->setContentOffset({0, 450});
    table->layoutIfNeeded();
    // The header's bottom is held at its section's end, 462, so its top is at 462 - 22 = 440 even
    // though the visible top is at 450.
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 440);
    // Section 1's header has not reached the top yet, so it stays at its natural place where
    // section 0 ends.
    EXPECT_EQ(table->headerViewForSection(1)->frame().y(), 462);
}

TEST_F(TableViewTest, CellsScrolledOffAreReused) {
    model.rows = {Model::numbered(100)};
    makeTable(TableViewStyle::Plain, 220); // 5 rows of 44
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 5u);
    auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(table->indexPathForCell(*first), (IndexPath{0, 0}));

    // An offset of 132 shows the range 132 to 352, which covers rows 3 to 7.
    table->setContentOffset({0, 44 * 3});
    table->layoutIfNeeded();
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"r3", "r4", "r5", "r6", "r7"}));
    // Row 0 has scrolled off, so it no longer has a cell.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    // Rows 5 to 7 came in on the cells of rows 0 to 2.
    EXPECT_EQ(model.cellsMade, 5);
    auto reusedAt = table->indexPathForCell(*first);
    ASSERT_TRUE(reusedAt);
    // The cell that held row 0 went back to the queue and came out again for one of the rows 5 to
    // 7.
    EXPECT_GE(reusedAt->row, 5);
    EXPECT_EQ(first->textLabel()->text(), "r" + std::to_string(reusedAt->row));
    // Cell frames are in content coordinates, so a row's y is 44 times its index whatever the
    // scroll offset.
    EXPECT_EQ(first->frame().y(), 44 * reusedAt->row);

    // Scrolling through the whole list makes no more cells than fit on screen (plus one).
    for (int y = 0; y <= 44 * 95; y += 30) {
        table->setContentOffset({0, static_cast<double>(y)});
        table->layoutIfNeeded();
    }
    EXPECT_LE(model.cellsMade, 7);
    // The last step lands at 4170, which shows down to 4390 and so includes r99 at 4356 to 4400.
    EXPECT_EQ(visibleTexts(*table).back(), "r99");
    // What the queue hands out is a cell that was on screen before.
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "r0");
}

TEST_F(TableViewTest, BatchInsertAndDeleteMoveVisibleCells) {
    model.rows = {Model::numbered(4)};
    makeTable(TableViewStyle::Plain, 400);
    auto r1 = table->cellForRowAtIndexPath({0, 1});
    auto r3 = table->cellForRowAtIndexPath({0, 3});
    // The selection is made from code before the update, so that the test can check it moves with
    // its row.
    table->selectRowAtIndexPath(IndexPath{0, 3}, false, TableViewScrollPosition::None);

    // Delete r0 and r2 (old indexes), insert x at 0 and y at 3 (new indexes): x r1 r3 y.
    model.rows[0] = {"x", "r1", "r3", "y"};
    // Between beginUpdates and endUpdates, deletions use the old indexes and insertions use the
    // new ones, and all of them apply together at endUpdates.
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({{0, 0}, {0, 2}}, TableViewRowAnimation::Fade);
    table->insertRowsAtIndexPaths({{0, 0}, {0, 3}}, TableViewRowAnimation::Fade);
    table->endUpdates();

    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"x", "r1", "r3", "y"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), r1); // kept, not asked for again
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), r3);
    // r3 is now at index 2, so its cell sits at 2 * 44 = 88.
    EXPECT_EQ(r3->frame().y(), 88);
    // The selected row, old index 3, is at new index 2 after two deletions above it and one
    // insertion above it.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2})); // selection follows its row
    EXPECT_TRUE(r3->isSelected());
}

TEST_F(TableViewTest, AppendingRowsAtTheEndOfALongList) {
    model.rows = {Model::numbered(36)};
    makeTable();
    auto before = visibleTexts(*table);
    table->beginUpdates();
    std::vector<IndexPath> added;
    for (int i = 0; i < 18; ++i) {
        added.push_back({0, 36 + i});
        model.rows[0].push_back("n" + std::to_string(i));
    }
    table->insertRowsAtIndexPaths(added, TableViewRowAnimation::None);
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 54);
    // 54 rows of 44 give 2376, with no headers or footers in a plain table without titles.
    EXPECT_EQ(table->contentSize().height, 54 * 44);
    // The 18 new rows all go below the 220-point view, so the visible cells and their order do not
    // change.
    EXPECT_EQ(visibleTexts(*table), before);
}

TEST_F(TableViewTest, UpdateThatDoesNotMatchTheDataReloadsInstead) {
    model.rows = {Model::numbered(3)};
    makeTable();
    model.rows[0].push_back("extra");
    model.rows[0].push_back("extra2");
    table->insertRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::None); // says one, there are two
    // The table notices that the insertion count disagrees with the data source and loads
    // everything again, which is how both extra rows show.
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"r0", "r1", "r2", "extra", "extra2"}));
}

TEST_F(TableViewTest, ReloadRowsAsksForFreshCells) {
    model.rows = {Model::numbered(3)};
    makeTable();
    model.rows[0][1] = "changed";
    // Only row 1 is asked for again, and the new text shows without a full reload.
    table->reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"r0", "changed", "r2"}));
    model.rows.push_back({"s1"});
    // The model gets its new section first, then the table is told. The new row fits on screen
    // right after the three existing ones.
    table->insertSections({1}, TableViewRowAnimation::None);
    EXPECT_EQ(visibleTexts(*table).back(), "s1");
}

TEST_F(TableViewTest, DeletingTheLastRowOfAGroupDeletesItsSection) {
    model.rows = {{"today"}, {"y0", "y1"}};
    model.headerTitles = {"今天", "昨天"};
    model.deletable = true;
    makeTable(TableViewStyle::Plain, 400);
    auto y1 = table->cellForRowAtIndexPath({1, 1});
    // The model loses the section and its title before the table is told, so the counts agree when
    // deleteSections reads them back.
    model.rows.erase(model.rows.begin());
    model.headerTitles.erase(model.headerTitles.begin());
    table->deleteSections({0}, TableViewRowAnimation::Bottom);
    EXPECT_EQ(table->numberOfSections(), 1);
    // The same cell object that showed y1 is kept and is now found at section 0, row 1.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), y1);
    // The remaining section's 22-point header plus row y0's 44 points put y1 at 66.
    EXPECT_EQ(y1->frame().y(), 22 + 44);
    auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    auto labels = header->findAll([](const View& v) { return v.className() == "Label"; });
    // The header that remains has been relabelled with the title of the section that is now first.
    EXPECT_EQ(std::static_pointer_cast<Label>(labels.at(0))->text(), "昨天");
}

TEST_F(TableViewTest, TapSelectsAndDragDoesNot) {
    model.rows = {Model::numbered(20)};
    makeTable();
    tap(*window, {100, 44 + 20});
    tap(*window, {100, 88 + 20});
    // Tapping a second row deselects the first and tells the delegate about it, before the new
    // selection is logged.
    EXPECT_EQ(model.log, (std::vector<std::string>{"select r1", "deselect r1", "select r2"}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());

    model.log.clear();
    drag(*window, {100, 150}, {100, 50});
    EXPECT_TRUE(model.log.empty());
    // The 100-point upward drag scrolls by exactly 100 and reports no selection.
    EXPECT_EQ(table->contentOffset().y, 100);

    // Selection from code tells the delegate nothing; deselecting clears the cell.
    table->deselectRowAtIndexPath({0, 2}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // Once selection is turned off, a tap on row 0 logs nothing at all.
    table->setAllowsSelection(false);
    tap(*window, {100, 20});
    EXPECT_TRUE(model.log.empty());
}

TEST_F(TableViewTest, TouchHighlightsRowUntilLifted) {
    model.rows = {Model::numbered(3)};
    makeTable();
    window->touchDown({100, 10});
    auto cell = table->cellForRowAtIndexPath({0, 0});
    // The highlight comes at touch down, before any lift, and shows the cell's selected
    // background.
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_FALSE(cell->selectedBackgroundView()->hidden());
    window->touchUp({100, 10});
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // A selection style of None hides the selected background even though the cell is still
    // selected.
    EXPECT_TRUE(cell->selectedBackgroundView()->hidden());
}

TEST_F(TableViewTest, SwipeRevealsDeleteWhichCommits) {
    model.rows = {Model::numbered(3)};
    model.deletable = true;
    makeTable();
    // Row 1 spans 44 to 88, and the finger starts and ends inside it while moving 100 points left.
    drag(*window, {300, 44 + 20}, {200, 44 + 22});
    ASSERT_EQ(table->indexPathShowingDeleteConfirmation(), (IndexPath{0, 1}));
    auto cell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell->deleteConfirmationButton());
    EXPECT_FALSE(cell->deleteConfirmationButton()->hidden());
    // The button's first subview is taken to be its title label.
    auto title = std::static_pointer_cast<Label>(cell->deleteConfirmationButton()->subviews().front());
    EXPECT_EQ(title->text(), "删除");
    EXPECT_TRUE(model.log.empty()); // no selection from the swipe

    // x 300 on row 1 lands on the delete button at the right edge, which commits through the
    // model.
    tap(*window, {320 - 20, 44 + 20});
    EXPECT_EQ(model.log, (std::vector<std::string>{"commit r1"}));
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"r0", "r2"}));
    EXPECT_FALSE(table->indexPathShowingDeleteConfirmation());
}

// A row deleted with an animation fades out under its neighbours while the rows below slide up;
// touches already see the rows where they end, and the leaving row is reused only once gone.
TEST_F(TableViewTest, DeletedRowLeavesAndTheRestSlideUp) {
    struct Case {
        TableViewRowAnimation how;
        bool animates;
    };
    for (auto c : {Case{TableViewRowAnimation::Bottom, true}, Case{TableViewRowAnimation::Fade, true},
                   Case{TableViewRowAnimation::None, false}}) {
        // The row animation's underlying value labels each case in a failure message.
        SCOPED_TRACE(static_cast<int>(c.how));
        model.rows = {Model::numbered(5)};
        makeTable();
        auto gone = table->cellForRowAtIndexPath({0, 1});
        auto below = table->cellForRowAtIndexPath({0, 2});
        model.rows[0].erase(model.rows[0].begin() + 1);
        table->deleteRowsAtIndexPaths({{0, 1}}, c.how);
        EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"r0", "r2", "r3", "r4"}));
        EXPECT_EQ(below->frame().y(), 44);
        // Hit testing already uses the final layout: y 60 finds the row that moved up into index
        // 1.
        EXPECT_EQ(table->indexPathForRowAtPoint({100, 60}), (IndexPath{0, 1}));
        EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), below);
        if (c.animates) {
            // The model frame is already at 44, but what is drawn starts from the old place at 88.
            EXPECT_EQ(below->presentationFrame().y(), 88);
            clock.advance(TableView::kRowAnimationDuration / 2);
            // Halfway through the animation, the row below is drawn halfway between 88 and 44.
            EXPECT_NEAR(below->presentationFrame().y(), 66, 1e-6);
            EXPECT_EQ(gone->superview(), table.get());
            EXPECT_NEAR(gone->presentationAlpha(), 0.5, 1e-6);
            // While it is still leaving, the deleted cell is kept out of the reuse queue.
            EXPECT_NE(table->dequeueReusableCellWithIdentifier("row"), gone);
            // The extra 0.01 carries the clock past the animation's end.
            clock.advance(TableView::kRowAnimationDuration / 2 + 0.01);
        }
        EXPECT_EQ(below->presentationFrame().y(), 44);
        EXPECT_EQ(gone->superview(), nullptr);
        // Once gone, the cell's alpha is back at 1, so whoever reuses it gets a visible cell.
        EXPECT_EQ(gone->alpha(), 1); // ready to be used again
    }
}

// The list must not take a slow sideways drag as a scroll before the row sees the swipe.
TEST_F(TableViewTest, SidewaysDragRevealsDeleteAtAnySpeedUpAndDownScrolls) {
    struct Case {
        const char* name;
        Point to;
        int steps;
        bool reveals;
    };
    // Every drag starts at x 300 on row 1, with 40 rows so that an upward drag has room to scroll.
    const Case cases[] = {
        {"slow left", {180, 66}, 120, true}, // a point a move
        {"quick left", {180, 66}, 2, true},  // sixty points a move
        {"slow up", {290, 66 - 150}, 150, false},
        {"quick up", {290, 66 - 150}, 2, false},
        {"left but mostly up", {280, 66 - 60}, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.rows = {Model::numbered(40)};
        model.deletable = true;
        makeTable();
        drag(*window, {300, 66}, c.to, c.steps);
        EXPECT_EQ(table->indexPathShowingDeleteConfirmation().has_value(), c.reveals);
        // Revealing the delete button and scrolling the list exclude each other in every case.
        EXPECT_EQ(table->contentOffset().y > 0, !c.reveals); // the upward drags scrolled the list
        EXPECT_TRUE(model.log.empty());
        clock.advance(5); // let any coasting end
    }
}

// A slow swipe moves the row with the finger, as far as its delete button is wide; let go, the
// button opens when more than half of it shows or the finger flicked left, and closes otherwise,
// the row sliding the rest of the way.
TEST_F(TableViewTest, SwipedRowFollowsTheFingerAndSettlesByHalfTheButton) {
    constexpr double W = TableViewCell::kDeleteButtonWidth;
    struct Case {
        const char* name;
        double startOpen;          // how much showed before the touch
        std::vector<double> moves; // finger x, 0.05 s apart
        double heldAt;             // how much shows when the finger lifts
        bool opens;
    };
    // Together the first two cases place half the button width between 30 and 45 points: 30 shown
    // closes and 45 shown opens.
    const Case cases[] = {
        {"slow, let go before half", 0, {295, 290, 285, 280, 275, 270}, 30, false},
        {"slow, let go past half", 0, {295, 290, 285, 280, 275, 270, 265, 260, 255}, 45, true},
        {"slow, beyond the button", 0, {290, 280, 270, 260, 250, 240, 230, 220, 210, 200}, W, true},
        {"quick flick left", 0, {296, 286}, 14, true},
        {"open, slowly back past half", W, {305, 310, 315, 320}, W - 20, true},
        {"open, slowly back", W, {305, 310, 315, 320, 325, 330, 335, 340, 345, 350}, W - 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.rows = {Model::numbered(3)};
        model.deletable = true;
        makeTable();
        auto cell = table->cellForRowAtIndexPath({0, 1});
        auto contentX = [&] { return cell->contentView()->presentationFrame().x(); };
        if (c.startOpen > 0) {
            drag(*window, {300, 66}, {200, 66});
            clock.advance(TableViewCell::kRevealDuration);
            ASSERT_EQ(contentX(), -W);
        }
        window->touchDown({300, 66});
        for (double x : c.moves) {
            // Moves in the quick cases, whose names begin with q, come 0.01 s apart, and all
            // others 0.05 s apart.
            clock.advance(c.name[0] == 'q' ? 0.01 : 0.05);
            window->touchMove({x, 66});
            // How far the button shows is what was open at the start plus how far the finger has
            // moved left, held between 0 and W. For example, starting open, x 305 gives W - 5.
            const double shown = std::clamp(c.startOpen + 300 - x, 0.0, W);
            // Only moves at least 12 points from the start are checked.
            if (std::abs(x - 300) >= 12) {
                EXPECT_EQ(contentX(), -shown) << x; // with the finger, not snapped open
                // The button's left edge follows the content view's right edge, 320 minus what
                // shows.
                EXPECT_EQ(cell->deleteConfirmationButton()->presentationFrame().x(), 320 - shown);
            }
        }
        EXPECT_EQ(contentX(), -c.heldAt);
        clock.advance(0.01); // a frame later, where it last moved: a flick keeps its speed
        window->touchUp({c.moves.back(), 66});
        EXPECT_EQ(table->indexPathShowingDeleteConfirmation().has_value(), c.opens);
        const double end = c.opens ? -W : 0;
        EXPECT_EQ(cell->contentView()->frame().x(), end); // touches see where it ends
        clock.advance(TableViewCell::kRevealDuration / 2);
        // Halfway through the reveal, the row is drawn midway between -heldAt and its end. For
        // example, heldAt 30 closing to 0 gives -15.
        EXPECT_NEAR(contentX(), (end - c.heldAt) / 2, 1e-6);
        clock.advance(TableViewCell::kRevealDuration / 2);
        EXPECT_EQ(contentX(), end);
        EXPECT_EQ(cell->deleteConfirmationButton()->hidden(), !c.opens);
        EXPECT_TRUE(model.log.empty());
    }
}

TEST_F(TableViewTest, TapElsewhereHidesDeleteWithoutSelecting) {
    model.rows = {Model::numbered(3)};
    model.deletable = true;
    makeTable();
    // Row 0 spans 0 to 44. A 120-point drag to the left opens its delete button.
    drag(*window, {300, 20}, {180, 20});
    ASSERT_TRUE(table->indexPathShowingDeleteConfirmation());
    // The tap lands on row 2 and only closes the open button. It selects nothing.
    tap(*window, {100, 100});
    EXPECT_FALSE(table->indexPathShowingDeleteConfirmation());
    EXPECT_TRUE(model.log.empty());
}

TEST_F(TableViewTest, NoSwipeWithoutCommitEditing) {
    model.rows = {Model::numbered(3)};
    makeTable();
    // Without commit editing, the same drag that opens the button elsewhere reveals nothing.
    drag(*window, {300, 20}, {180, 20});
    EXPECT_FALSE(table->indexPathShowingDeleteConfirmation());
}

TEST_F(TableViewTest, EditModeDeletesThroughTheEditControl) {
    model.rows = {Model::numbered(3)};
    model.deletable = true;
    makeTable();
    table->setEditing(true, false);
    auto cell = table->cellForRowAtIndexPath({0, 2});
    EXPECT_TRUE(cell->isEditing());
    // In edit mode, the content view shifts right by the width of the edit control.
    EXPECT_EQ(cell->contentView()->frame().x(), TableViewCell::kEditControlWidth);
    tap(*window, {150, 88 + 20}); // selection is off while editing
    EXPECT_TRUE(model.log.empty());
    tap(*window, {15, 88 + 20}); // the red control
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), (IndexPath{0, 2}));
    // After the control is tapped, the delete button shows at the right edge, and tapping it
    // commits the row.
    tap(*window, {300, 88 + 20});
    EXPECT_EQ(model.log, (std::vector<std::string>{"commit r2"}));
    // Turning editing off takes every cell out of edit mode, not only the one that was tapped.
    table->setEditing(false);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isEditing());
}

TEST_F(TableViewTest, ScrollToRowPositions) {
    model.rows = {Model::numbered(50)};
    makeTable(); // 220 high
    table->scrollToRowAtIndexPath({0, 10}, TableViewScrollPosition::Top, false);
    // Top puts row 10's top edge, 10 * 44 = 440, at the top of the view.
    EXPECT_EQ(table->contentOffset().y, 440);
    table->scrollToRowAtIndexPath({0, 10}, TableViewScrollPosition::Bottom, false);
    // Bottom puts the row's bottom edge, 484, at the bottom of the 220-point view.
    EXPECT_EQ(table->contentOffset().y, 484 - 220);
    table->scrollToRowAtIndexPath({0, 10}, TableViewScrollPosition::Middle, false);
    // Middle centres the row: its centre at 462 minus half the view, 110.
    EXPECT_EQ(table->contentOffset().y, 462 - 110);
    table->scrollToRowAtIndexPath({0, 49}, TableViewScrollPosition::Top, false);
    // Asking for the last row at the top would scroll past the end, so the offset stops at 2200 -
    // 220.
    EXPECT_EQ(table->contentOffset().y, 50 * 44 - 220); // clamped at the end
}

TEST_F(TableViewTest, CellStylesLayOutTheirLabels) {
    struct Case {
        TableViewCellStyle style;
        bool hasDetail;
    } cases[] = {{TableViewCellStyle::Default, false},
                 {TableViewCellStyle::Value1, true},
                 {TableViewCellStyle::Value2, true},
                 {TableViewCellStyle::Subtitle, true}};
    for (auto c : cases) {
        // The cells are made outside any table, so their frame is set by hand before layout.
        auto cell = TableViewCell::create(c.style, "x");
        cell->setFrame({0, 0, 320, 44});
        cell->textLabel()->setText("标题");
        // Only the Default style has no detail label.
        ASSERT_EQ(cell->detailTextLabel() != nullptr, c.hasDetail);
        if (c.hasDetail) cell->detailTextLabel()->setText("详情");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        cell->layoutIfNeeded();
        Rect content = cell->contentView()->frame();
        // The content view ends more than 15 points short of the cell's right edge, leaving room
        // for the disclosure indicator.
        EXPECT_LT(content.maxX(), 320 - 15); // room for the accessory
        Rect text = cell->textLabel()->frame();
        EXPECT_GE(text.minX(), 0);
        EXPECT_LE(text.maxX(), content.width());
        if (c.hasDetail) {
            Rect detail = cell->detailTextLabel()->frame();
            EXPECT_LE(detail.maxX(), content.width());
            // Subtitle stacks the detail under the text, while the other detail styles put it to
            // the right of the text.
            if (c.style == TableViewCellStyle::Subtitle)
                EXPECT_GE(detail.minY(), text.maxY());
            else
                EXPECT_GE(detail.minX(), text.maxX());
        }
    }
}

} // namespace
