// The viewing history: grouping by calendar day, what a row shows, opening on line or from a
// download, and deleting against a real SQLite file.
#include "browse/HistoryViewController.h"
#include "browse/ViewHistoryCell.h"
#include "core/SiteInfo.h"
#include "core/SqliteHandle.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "platform/ui/AlertView.h"
#include "ScreenHost.h"
#include "playback/DetailViewController.h"
#include "support/TempDir.h"
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace platform::ui;

namespace {

// The key becomes m3u8Md5 and is echoed into videoid "v"+key and title "片"+key, so assertions can
// trace a row back to its record. Number is always "3" and site "lanting", which the player
// handover checks. A playtime of 0 reads as watched to the end.
std::shared_ptr<VideoHistory> record(const std::string& key, const std::string& viewTime, bool local = false,
                                     const std::string& numberTitle = "1", float playtime = 0) {
    auto h = std::make_shared<VideoHistory>();
    h->setM3u8Md5(key);
    h->setVideoid("v" + key);
    h->setVideoTitle("片" + key);
    h->setSite("lanting");
    h->setNumber("3");
    h->setNumberTitle(numberTitle);
    h->setViewTime(viewTime);
    h->setPlaytime(playtime);
    h->setIsLocal(local);
    return h;
}

// Flattens groupByDay's groups into (title, keys) pairs so a whole grouping can be compared with
// one literal. Both the group order and the order of keys inside a group are part of what is
// compared.
std::vector<std::pair<std::string, std::vector<std::string>>>
grouped(const std::vector<std::shared_ptr<VideoHistory>>& records, HistoryViewController::Day today) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& g : HistoryViewController::groupByDay(records, today)) {
        std::vector<std::string> keys;
        for (const auto& r : g.data)
            keys.push_back(*r->m3u8Md5());
        out.emplace_back(g.title, keys);
    }
    return out;
}

// With today 2026-03-10, "a" at 00:01 and "f" at 23:00 are both today, so only the calendar date
// counts. "b", one minute before midnight, is yesterday. "c" two days back, "d" a day in the
// future and the unparsable "e" all land in the earlier group, in input order.
TEST(HistoryGroups, RecordsFallIntoTodayYesterdayAndEarlierByCalendarDay) {
    using G = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(grouped({record("a", "2026-03-10 00:01:00"), record("b", "2026-03-09 23:59:00"),
                       record("c", "2026-03-08 12:00:00"), record("d", "2026-03-11 08:00:00"),
                       record("e", "not a time"), record("f", "2026-03-10 23:00:00")},
                      {2026, 3, 10}),
              (G{{"今天", {"a", "f"}}, {"昨天", {"b"}}, {"更早", {"c", "d", "e"}}}));
    // Across the end of a month and of a year.
    EXPECT_EQ(grouped({record("a", "2026-02-28 22:00:00")}, {2026, 3, 1}), (G{{"昨天", {"a"}}}));
    // Only groups that hold records are returned: a single record from yesterday yields one group
    // and no empty today group.
    EXPECT_EQ(grouped({record("a", "2025-12-31 22:00:00")}, {2026, 1, 1}), (G{{"昨天", {"a"}}}));
    // 2024 is a leap year, so February 29 is the day before March 1.
    EXPECT_EQ(grouped({record("a", "2024-02-29 10:00:00")}, {2024, 3, 1}), (G{{"昨天", {"a"}}}));
    // No records give no groups, not even empty headers.
    EXPECT_TRUE(grouped({}, {2026, 1, 1}).empty());
}

// A numeric episode title "12" is wrapped as "第12集", while "上" is shown as it is. The bracketed
// prefix tells online from local. 75 seconds of playtime is written as 1 minute 15 seconds, while
// 0 means finished.
TEST(HistoryRow, TitleWithEpisodeAndHowFarItWasWatched) {
    const std::tuple<std::shared_ptr<VideoHistory>, const char*, const char*> cases[] = {
        {record("1", "", false, "12", 0), "片1 第12集", "[在线] 观看完成"},
        {record("2", "", true, "上", 75), "片2 上", "[本地] 观看至1分15秒"},
    };
    auto cell = ViewHistoryCell::initWithStyle(TableViewCellStyle::Default, "VIEW_HISTORY_CELL");
    for (const auto& [r, title, desc] : cases) {
        cell->valueForCell(*r);
        EXPECT_EQ(cell->lb_title()->text(), title);
        EXPECT_EQ(cell->lb_desc()->text(), desc);
    }
    // Pins the static row height the table uses.
    EXPECT_EQ(ViewHistoryCell::customHeight(), 53);
}

// A viewing time as the player stores it, in local time.
std::string localTime(std::time_t t) { return platform::dateText(static_cast<double>(t), "yyyy-MM-dd HH:mm:ss"); }

// Each test gets a new database in its own temporary directory, holding one record from 2020 and
// two from the last seconds. The screen therefore shows a today group and an earlier group.
class HistoryScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SqliteHandle::initDatabaseAt(dir.file("database.sqlite3"));
        // The recent records are 2 and 1 seconds old, so their viewing times differ and "local",
        // the newer, comes first in today's group.
        const std::time_t now = std::time(nullptr);
        SqliteHandle::addHistory(*record("old", "2020-01-01 10:00:00"));
        SqliteHandle::addHistory(*record("online", localTime(now - 2)));
        SqliteHandle::addHistory(*record("local", localTime(now - 1), true));
    }
    std::vector<std::string> storedKeys() {
        std::vector<std::string> keys;
        // A record with no key shows as "", so keyless rows stay visible in the list of keys.
        for (const auto& h : SqliteHandle::historyList())
            keys.push_back(h->m3u8Md5().value_or(""));
        return keys;
    }
    // Calls the delegate as a tap on the row would, then settles so any push or presentation has
    // finished before the caller inspects the host.
    void select(HistoryViewController& screen, int section, int row) {
        auto& table = *screen.dataTable();
        table.delegate()->tableViewDidSelectRowAtIndexPath(table, IndexPath::forRow(row, section));
        host.settle();
    }
    support::TempDir dir{"tavex-history"};
    browse_test::ScreenHost host;
};

// Row 1 of today is "online", which pushes the detail screen for its video id. Row 0 is "local",
// which presents a player instead, with its handover built from the record: number "3" becomes 3,
// the episode title "1" becomes the play title, and the site is passed through.
TEST_F(HistoryScreenTest, LocalEntryPlaysAndOnlineEntryOpensTheDetail) {
    auto screen = host.show<HistoryViewController>("HistoryViewController");
    EXPECT_EQ(screen->title(), "观看记录");
    ASSERT_EQ(screen->listData().size(), 2u);
    EXPECT_EQ(screen->listData()[0].title, "今天");
    EXPECT_EQ(screen->listData()[1].title, "更早");
    auto header = screen->dataTable()->headerViewForSection(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame().height(), 30);

    select(*screen, 0, 1); // online
    auto* detail = host.topAs<DetailViewController>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->vid(), "vonline");
    host.nav->popViewControllerAnimated(false);
    host.settle();

    select(*screen, 0, 0); // local
    auto* player = dynamic_cast<browse_test::PlayerStandIn*>(host.presented());
    ASSERT_NE(player, nullptr);
    const PlayHandover& h = player->handover;
    EXPECT_EQ(h.videoInfo->vid(), "vlocal");
    EXPECT_EQ(h.videoInfo->title(), "片local");
    EXPECT_EQ(h.videoPlay->number(), 3u);
    EXPECT_EQ(h.videoPlay->title(), "1");
    EXPECT_EQ(h.siteInfo->site(), "lanting");
    EXPECT_TRUE(h.isLocal);
    EXPECT_TRUE(h.localCompleted); // nothing left to download for it
    // No delegate is handed to the player.
    EXPECT_TRUE(h.delegate.expired());
}

// The keyless record is the newest, so it is row 0 of today. Deleting it takes it off the table (3
// rows to 2) but leaves all four records stored. The next delete of row 0 removes "local" by its
// key.
TEST_F(HistoryScreenTest, DeletingOneRecordNeverEmptiesTheTable) {
    // A record without a key must not reach the store's "no key means every row".
    auto keyless = record("", localTime(std::time(nullptr)));
    keyless->setM3u8Md5(std::nullopt);
    SqliteHandle::addHistory(*keyless);
    auto screen = host.show<HistoryViewController>("HistoryViewController");
    ASSERT_EQ(screen->listData()[0].data.size(), 3u);
    ASSERT_FALSE(screen->listData()[0].data[0]->m3u8Md5());

    auto& table = *screen->dataTable();
    table.dataSource()->tableViewCommitEditingStyle(table, TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
    EXPECT_EQ(storedKeys().size(), 4u);
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);

    table.dataSource()->tableViewCommitEditingStyle(table, TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"", "online", "old"}));

    // The only record of a group takes its section with it.
    table.dataSource()->tableViewCommitEditingStyle(table, TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 1));
    // The keyless record is still stored after all three deletes; only "old" went, together with
    // the earlier section.
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"", "online"}));
    EXPECT_EQ(table.numberOfSections(), 1);
}

// Cancelling keeps all three records. The button at index 1 confirms, after which the store is
// empty and the table has no sections at all, not even an empty today group.
TEST_F(HistoryScreenTest, ClearingAllAsksFirst) {
    auto screen = host.show<HistoryViewController>("HistoryViewController");
    screen->cleanHistory();
    auto alert = AlertView::visibleAlerts().back();
    EXPECT_EQ(alert->message(), "是否删除所有观看记录？");
    alert->clickButtonAtIndex(alert->cancelButtonIndex());
    EXPECT_EQ(storedKeys().size(), 3u);
    screen->cleanHistory();
    AlertView::visibleAlerts().back()->clickButtonAtIndex(1);
    EXPECT_TRUE(storedKeys().empty());
    EXPECT_EQ(screen->dataTable()->numberOfSections(), 0);
}

} // namespace
