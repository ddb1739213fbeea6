// The favourites screen and its list row: what a row shows, opening, deleting by the swiped
// title and clearing, against the real favourites file.
#include "browse/ListViewCell.h"
#include "browse/MyFavViewController.h"
#include "core/PListHandle.h"
#include "platform/ui/AlertView.h"
#include "ScreenHost.h"
#include "playback/DetailViewController.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace platform::ui;

namespace {

// Every entry built here has year 2015 and a rating of 8.1 from 120 votes, so its row title reads
// "片N (2015)". Its videoId is the number as a string, which is what storedIds and the detail
// screen's vid compare against.
json favourite(int id, const char* title) {
    return {{"videoId", std::to_string(id)}, {"title", title}, {"year", "2015"}, {"poster", ""},
            {"rating", "8.1"},               {"rating_count", "120"}, {"tags", "剧情"}};
}

// Favourites go through a VideoFavorite model and valueForCell2, while search results hand raw
// JSON to valueForCell. The cases show four things. A year of "0" or "" drops the bracketed year.
// An empty or missing rating gives the no-rating text. A rating without a count reads as 0 votes.
// Numbers are accepted where strings usually are, and tags take the intro label ahead of the
// intro.
TEST(ListRow, ShowsTitleYearRatingAndTagsOrIntro) {
    struct Case {
        const char* name;
        json dic;
        bool favourite;
        const char* title;
        const char* rating;
        const char* intro;
    };
    const Case cases[] = {
        {"favourite of 2015", {{"title", "甲"}, {"year", "2015"}, {"rating", "7.5"}, {"rating_count", "30"}, {"tags", "喜剧"}},
         true, "甲 (2015)", "7.5 (30人评)", "喜剧"},
        {"year 0, no tags, empty rating", {{"title", "乙"}, {"year", "0"}, {"rating", ""}}, true, "乙", "(暂无评分)", ""},
        {"empty year", {{"title", "丙"}, {"year", ""}}, true, "丙", "(暂无评分)", ""},
        {"search result without tags", {{"title", "丁"}, {"year", 2001}, {"intro", "简介"}}, false, "丁 (2001)",
         "(暂无评分)", "简介"},
        {"search result with tags", {{"title", "戊"}, {"tags", "动作"}, {"intro", "简介"}}, false, "戊", "(暂无评分)",
         "动作"},
        {"favourite rated without a count", {{"title", "己"}, {"rating", "7.0"}}, true, "己", "7.0 (0人评)", ""},
        {"search result rated without a count", {{"title", "庚"}, {"rating", "5.8"}}, false, "庚", "5.8 (0人评)", ""},
        {"search result with a numeric count", {{"title", "辛"}, {"rating", "5.8"}, {"rating_count", 247}}, false, "辛",
         "5.8 (247人评)", ""},
    };
    // One cell serves all cases, so each case also shows that nothing from the one before
    // survives. For example, the second case expects an empty intro right after the first case set
    // tags.
    auto cell = ListViewCell::initWithStyle(TableViewCellStyle::Default, "LIST_CELL");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.favourite) {
            auto model = VideoFavorite::initWithDic(c.dic);
            cell->valueForCell2(*model);
        } else {
            cell->valueForCell(c.dic);
        }
        EXPECT_EQ(cell->lb_title()->text(), c.title);
        EXPECT_EQ(cell->lb_rating_tip2()->text(), c.rating);
        EXPECT_EQ(cell->lb_intro()->text(), c.intro);
        // The rating caption is fixed text, whatever the data.
        EXPECT_EQ(cell->lb_rating_tip()->text(), "评分:");
    }
    EXPECT_EQ(ListViewCell::customHeightForCell(), 100);
}

// At a 320-point phone width, the rating label must be wide enough for its whole text and must end
// inside the content view. The four-digit count makes the text one character longer than the
// three-digit one.
TEST(ListRow, ARatingWithItsCountFitsOnAPhone) {
    auto cell = ListViewCell::initWithStyle(TableViewCellStyle::Default, "LIST_CELL");
    cell->setFrame(Rect(0, 0, 320, ListViewCell::customHeightForCell()));
    for (const char* count : {"247", "2470"}) {
        SCOPED_TRACE(count);
        cell->valueForCell(json{{"title", "片"}, {"rating", "5.8"}, {"rating_count", count}});
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        const auto& label = *cell->lb_rating_tip2();
        EXPECT_GE(label.frame().width(), label.intrinsicContentSize().width);
        EXPECT_LE(label.convertRect(label.bounds(), cell.get()).maxX(), cell->contentView()->frame().maxX());
    }
}

class FavouritesScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Creating and then cleaning the file leaves it present and empty, so entries from an
        // earlier test never add to the five seeded here.
        PListHandle::createPListFile(MyFavViewController::kFile, 1);
        PListHandle::cleanPlist(MyFavViewController::kFile, 1);
        // Newest first: the last added is the first.
        for (int i = 5; i >= 1; --i)
            PListHandle::addObjectToArrayValue(MyFavViewController::kFile, favourite(i, ("片" + std::to_string(i)).c_str()));
    }
    // Reads the file rather than the screen, so the order checked is what was persisted.
    static std::vector<std::string> storedIds() {
        std::vector<std::string> ids;
        for (const auto& f : PListHandle::getAllValues(MyFavViewController::kFile, -1))
            ids.push_back(f["videoId"]);
        return ids;
    }
    // Calls the data source as a confirmed swipe-to-delete would, always in section 0.
    void swipeDelete(MyFavViewController& screen, int row) {
        auto& table = *screen.tb_data();
        table.dataSource()->tableViewCommitEditingStyle(table, TableViewCellEditingStyle::Delete, IndexPath::forRow(row, 0));
    }
    browse_test::ScreenHost host;
};

// Seeding added 5 down to 1, so row 0 is 片1 and row 1 is id 2. Deleting row 2 removes id 3, and
// the survivors keep their order in the file.
TEST_F(FavouritesScreenTest, ListedThenOpenedThenTheThirdOfFiveDeletedKeepingTheOrder) {
    auto screen = host.show<MyFavViewController>("MyFavViewController");
    EXPECT_EQ(screen->title(), "我的收藏");
    auto& table = *screen->tb_data();
    ASSERT_EQ(table.numberOfRowsInSection(0), 5);
    auto first = std::dynamic_pointer_cast<ListViewCell>(table.cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lb_title()->text(), "片1 (2015)");

    table.delegate()->tableViewDidSelectRowAtIndexPath(table, IndexPath::forRow(1, 0));
    host.settle();
    auto* detail = host.topAs<DetailViewController>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->vid(), "2");
    // Popping and settling puts the list back on top before the delete.
    host.nav->popViewControllerAnimated(false);
    host.settle();

    swipeDelete(*screen, 2);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"1", "2", "4", "5"}));
    EXPECT_EQ(table.numberOfRowsInSection(0), 4);
    // A fresh screen reads only the file, so it proves the delete was stored and not just dropped
    // from the table.
    auto again = host.show<MyFavViewController>("MyFavViewController");
    ASSERT_EQ(again->listData().size(), 4u);
    EXPECT_EQ(again->listData()[2]->vid(), "4");
}

// After id 9 lands at the top, the file's third entry is id 2 while the list's third row is still
// id 3. The delete must find the entry by the swiped title, so id 2 survives.
TEST_F(FavouritesScreenTest, AFileChangedBehindTheListLosesTheSwipedTitleOnly) {
    auto screen = host.show<MyFavViewController>("MyFavViewController");
    // Another favourite arrives at the top of the file while the list shows the old five.
    PListHandle::addObjectToArrayValue(MyFavViewController::kFile, favourite(9, "新"));
    swipeDelete(*screen, 2); // the list's third row is title 3
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"9", "1", "2", "4", "5"}));
}

// Cancel leaves all five entries. The button at index 1 is the delete one, and confirming it
// leaves an empty array in the file rather than no file, and a table with no rows.
TEST_F(FavouritesScreenTest, ClearingAllLeavesAnEmptyListInTheFile) {
    auto screen = host.show<MyFavViewController>("MyFavViewController");
    screen->cleanData();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    auto alert = alerts.back();
    EXPECT_EQ(alert->title(), "删除提示");
    EXPECT_EQ(alert->message(), "是否删除所有收藏记录？");
    alert->clickButtonAtIndex(alert->cancelButtonIndex());
    EXPECT_EQ(storedIds().size(), 5u);

    screen->cleanData();
    // cleanData raises a new alert, so the newest visible one is taken.
    alert = AlertView::visibleAlerts().back();
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "删除");
    alert->clickButtonAtIndex(1);
    EXPECT_EQ(PListHandle::getAllValues(MyFavViewController::kFile, -1), json::array());
    EXPECT_EQ(screen->tb_data()->numberOfRowsInSection(0), 0);
}

} // namespace
