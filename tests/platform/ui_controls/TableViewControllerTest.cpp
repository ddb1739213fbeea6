/*
 * Checks that a table view controller uses its table as its view and acts as both the table's data
 * source and its delegate. Suggestions serves two fixed text rows and records the index of each
 * selected row. A tap on a row then reaches its selection callback, and showing the screen again
 * clears that selection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Touches.h"
#include "platform/ui/TableViewController.h"

using namespace platform::ui;
using uitest::tap;

namespace {

// A list of texts, as a suggestion list would show them.
class Suggestions : public TableViewController {
  public:
    std::vector<std::string> entries{"海贼王", "火影忍者"};
    std::vector<int> chosen;
    int tableViewNumberOfRowsInSection(TableView&, int) override { return static_cast<int>(entries.size()); }
    // The same identifier is used to dequeue and to create, so a cell handed back by the queue is
    // refilled here rather than built again.
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tv, IndexPath p) override {
        auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
        cell->textLabel()->setText(entries[p.row]);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override { chosen.push_back(p.row); }
};

TEST(TableViewControllerTest, TableIsTheViewAndTheScreenServesIt) {
    // The table is only checked after it is put in a window, and the rows are only checked after
    // viewWillAppear is called.
    auto screen = ViewController::make<Suggestions>();
    auto table = screen->tableView();
    EXPECT_EQ(&screen->view(), table.get());
    EXPECT_EQ(table->dataSource(), screen.get());
    EXPECT_EQ(table->delegate(), screen.get());

    auto window = uitest::makeWindow();
    window->addSubview(table);
    screen->viewWillAppear(false);
    EXPECT_EQ(table->visibleCells().size(), 2u);
    // With rows 44 points high, y 64 falls in the second row, which spans 44 to 88, so the
    // recorded index is 1.
    tap(*window, {100, 44 + 20});
    EXPECT_EQ(screen->chosen, (std::vector<int>{1}));
    // A tap leaves the row selected, so the next check can show that viewWillAppear is what clears
    // it.
    EXPECT_TRUE(table->indexPathForSelectedRow());
    // Coming back clears the old selection.
    screen->viewWillAppear(false);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

} // namespace
