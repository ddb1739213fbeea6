// The browsing screens acted out on the real program against the demo operator: a channel page
// with its filters, paging and a failure; a channel without filters; the search; the favourites;
// the viewing history; the settings in both layouts.
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "demo-operator/DemoOperator.h"
#include "download/DownloadControl.h"
#include "platform/foundation/Paths.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

// Text of the channel page's failure tip; the failure step waits for it using the full dump.
const char* const kFailureTip = "加载失败,请稍候再试.";

// A viewing time as the player stores it, in local time.
std::string localTime(std::time_t t) { return platform::dateText(static_cast<double>(t), "yyyy-MM-dd HH:mm:ss"); }

// Each test gets its own demo operator and three temporary folders: one for the operator, one
// given to the program as its data folder, and one the test process falls back to in TearDown.
class BrowseJourneyTest : public ::testing::Test {
  protected:
    // The operator starts before any test body runs; if it fails to start, the test stops with the
    // operator's error text.
    void SetUp() override {
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(opDir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }
    // useAppFiles and the history test repoint the static data folder and database at the
    // program's files. Resetting both to ownDir means neither points into appDir once the test
    // ends.
    void TearDown() override {
        // The test's own files go back to its own folder.
        SqliteHandle::initDatabaseAt(ownDir.file("database.sqlite3"));
        platform::Paths::setDataDir(ownDir.path());
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. A launch failure is recorded and the driver is still returned. The wait ends
    // once the home page shows at least one VideoCellSubItem.
    std::unique_ptr<AppDriver> launch() {
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        o.dataDir = appDir.path();
        auto app = std::make_unique<AppDriver>(o);
        EXPECT_TRUE(app->start()) << app->lastError();
        EXPECT_TRUE(app->waitFor([](const ViewNode& t) { return !t.allOfClass("VideoCellSubItem").empty(); }))
            << app->lastError();
        return app;
    }
    // Files of the program's data folder, read and written as the program does.
    void useAppFiles() { platform::Paths::setDataDir(appDir.path() + "/app"); }

    // Taps the middle of segment `index`, splitting the segmented control evenly by the number of
    // channels in the operator's catalogue. For example, a control 320 points wide with 8 channels
    // has 40-point segments, so index 1 is tapped at x + 60. Returns false when no
    // SegmentedControl is on screen.
    bool tapTab(AppDriver& app, int index) {
        const ViewNode tree = app.dump();
        const ViewNode* tabs = tree.withClass("SegmentedControl");
        if (!tabs) return false;
        // Kept as a double so each segment's width may be fractional.
        const double count = op->catalogue().channels(op->addresses()).size();
        return app.tapAt(tabs->x + (index + 0.5) * tabs->width / count, tabs->midY());
    }
    // Finds the first node showing `image` and taps its centre; returns false if no such node is
    // shown or the tap fails.
    bool tapImage(AppDriver& app, const std::string& image) {
        const ViewNode tree = app.dump();
        const ViewNode* node = tree.find([&](const ViewNode& n) { return n.image == image; });
        return node && app.tapAt(node->midX(), node->midY());
    }
    // A swipe at an ordinary pace.
    static bool swipeLeft(AppDriver& app, double y) { return app.drag(300, y, 120, y, 0.3); }
    // Polls with fresh dumps and passes `all` through to dump; the tests set it when waiting for
    // tips and compound labels.
    bool waitForText(AppDriver& app, const std::string& text, bool all = false) {
        return app.waitFor([&](const ViewNode&) { return app.dump(all).withText(text) != nullptr; });
    }
    // Keeps the channel.php requests for one channel in the order requestsTo returns them; the
    // tests take back() as the newest.
    std::vector<demo::RecordedRequest> channelRequests(const std::string& cid) {
        std::vector<demo::RecordedRequest> out;
        for (const auto& r : op->requestsTo("channel.php"))
            if (r.param("cid") == cid) out.push_back(r);
        return out;
    }
    // Gives the program up to 100 idle waits of 0.1 to send n requests to `path`. The count is
    // checked once more after the loop, so a request that arrives in the last round still counts.
    bool waitForRequests(AppDriver& app, const std::string& path, size_t n) {
        for (int i = 0; i < 100 && op->requestsTo(path).size() < n; ++i)
            app.waitIdle(0.1);
        return op->requestsTo(path).size() >= n;
    }

    support::TempDir opDir{"tavex-op"};
    support::TempDir appDir{"tavex-browse"};
    // Only TearDown and the history test use ownDir, to move the test process's database away from
    // the program's.
    support::TempDir ownDir{"tavex-own"};
    std::unique_ptr<DemoOperator> op;
};

TEST_F(BrowseJourneyTest, ChannelFiltersPagingAndAFailure) {
    auto app = launch();
    ASSERT_TRUE(tapTab(*app, 1)); // 电影
    ASSERT_TRUE(waitForText(*app, "动作")) << app->lastError();
    // Opening the tab asks for exactly one page, whose key set is exactly these seven; no filter
    // keys are sent until a filter is chosen.
    auto asked = channelRequests("movie");
    ASSERT_EQ(asked.size(), 1u);
    std::set<std::string> keys;
    for (const auto& [k, v] : asked[0].params)
        keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"cid", "v", "app", "deviceid", "devicetype", "limit", "offset"}));
    // The first page asks for 18 titles from offset 0, the page size the paging step below relies
    // on.
    EXPECT_EQ(asked[0].param("limit"), "18");
    EXPECT_EQ(asked[0].param("offset"), "0");

    // A genre and an order: every key goes, escaped, and the tip names both.
    ASSERT_TRUE(app->tapText("动作")) << app->lastError();
    // Each tap is followed by an idle wait so the next tap lands on a settled panel.
    ASSERT_TRUE(app->waitIdle());
    ASSERT_TRUE(app->tapText("最新")) << app->lastError();
    ASSERT_TRUE(app->waitIdle());
    ASSERT_TRUE(waitForText(*app, "动作 · 最新", true));
    auto last = channelRequests("movie").back();
    EXPECT_EQ(last.param("genre"), "动作");
    EXPECT_EQ(last.param("order"), "new");
    // Filters that were not chosen are still sent, present with empty values.
    for (const char* key : {"area", "year", "label"}) {
        EXPECT_TRUE(last.hasParam(key)) << key;
        EXPECT_EQ(last.param(key), "") << key;
    }
    // In the raw query the genre travels as percent-encoded UTF-8.
    EXPECT_NE(last.query.find("genre=%E5%8A%A8%E4%BD%9C"), std::string::npos) << last.query;

    // A value with the characters that addresses treat specially reaches the operator whole.
    ASSERT_TRUE(app->tapText("全部类型"));
    ASSERT_TRUE(app->waitIdle());
    // 全部类型 has just cleared the genre, so only the label changes here.
    ASSERT_TRUE(app->tapText("A&B")) << app->lastError();
    ASSERT_TRUE(app->waitIdle());
    last = channelRequests("movie").back();
    EXPECT_EQ(last.param("label"), "A&B");
    EXPECT_NE(last.query.find("label=A%26B"), std::string::npos) << last.query;
    // An unescaped ampersand would split the query into a label "A" and a separate key "B"; this
    // check rules that out.
    EXPECT_FALSE(last.hasParam("B"));
    ASSERT_TRUE(waitForText(*app, "A&B · 最新", true));

    // All films again, then page to the end: 30 titles are a page of 18 and a short one of 12.
    ASSERT_TRUE(app->tapText("全部标签"));
    ASSERT_TRUE(app->waitIdle());
    // 全部标签 has cleared the label, leaving only the order. The list is then dragged up from y 500
    // to 120, up to ten times, until one more request is recorded.
    const size_t before = channelRequests("movie").size();
    for (int i = 0; i < 10 && channelRequests("movie").size() == before; ++i) {
        ASSERT_TRUE(app->drag(160, 500, 160, 120, 0.2));
        app->waitIdle();
    }
    ASSERT_EQ(channelRequests("movie").size(), before + 1);
    // The second page starts at offset 18, the first page's limit, and holds 30 − 18 = 12 titles.
    EXPECT_EQ(channelRequests("movie").back().param("offset"), "18");
    // Four more drags reach the end of the list. Since 12 is fewer than the limit of 18, no third
    // request may follow.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(app->drag(160, 500, 160, 120, 0.2));
        app->waitIdle();
    }
    EXPECT_EQ(channelRequests("movie").size(), before + 1); // a short page was the last

    // "筛选" brings the panel back over the list; a choice that fails keeps the rows under the tip.
    ASSERT_TRUE(app->tapText("筛选")) << app->lastError();
    ASSERT_TRUE(waitForText(*app, "喜剧"));
    // The fault is armed only after the panel has reopened, so only the choice below fails.
    op->setFault(demo::Fault::on("channel.php", demo::Fault::Kind::ServerError, 1));
    ASSERT_TRUE(app->tapText("喜剧")) << app->lastError();
    ASSERT_TRUE(waitForText(*app, kFailureTip, true)) << app->lastError();
    // The rows of the earlier pages stay under the failure tip.
    EXPECT_FALSE(app->dump().allOfClass("VideoCellSubItem").empty());
    EXPECT_EQ(app->dump().withText("动作"), nullptr); // the panel is gone with the failure
}

TEST_F(BrowseJourneyTest, AChannelWithoutFiltersShowsItsFewTitles) {
    auto app = launch();
    // Tab index 5 is a channel whose page has no FilterItem and whose titles contain &, # and +.
    ASSERT_TRUE(tapTab(*app, 5)); // 短片
    ASSERT_TRUE(waitForText(*app, "a&b #c 特辑")) << app->lastError();
    const ViewNode tree = app->dump();
    EXPECT_TRUE(tree.allOfClass("FilterItem").empty());
    // Titles with special characters are shown exactly as the operator sent them.
    EXPECT_NE(tree.withText("Tom & Jerry 重逢"), nullptr);
    EXPECT_NE(tree.withText("1+1 喜剧"), nullptr);
    // The whole channel fits in one page, so it took a single request.
    EXPECT_EQ(channelRequests("short").size(), 1u);
}

TEST_F(BrowseJourneyTest, SearchSuggestionsHistoryAndAResultsDetail) {
    auto app = launch();
    // The search screen is reached through the home page's search icon.
    ASSERT_TRUE(tapImage(*app, "icon_search"));
    ASSERT_TRUE(app->waitFor([&](const ViewNode&) { return app->screen() == "SearchViewController"; }));
    app->waitIdle();

    // One edit asks for suggestions twice.
    ASSERT_TRUE(app->type("雾")) << app->lastError();
    // Waiting for both ac.php requests before reading the last one keeps the check on the q of the
    // second.
    ASSERT_TRUE(waitForRequests(*app, "ac.php", 2));
    EXPECT_EQ(op->requestsTo("ac.php").back().param("q"), "雾");
    ASSERT_TRUE(waitForText(*app, "雾港追踪"));

    // A text with the characters that addresses treat specially reaches the operator intact.
    ASSERT_TRUE(app->ok({{"cmd", "key"}, {"key", "backspace"}}));
    // The backspace above removed the typed character, so the field holds only this text when
    // return submits it.
    ASSERT_TRUE(app->type("a&b #c")) << app->lastError();
    ASSERT_TRUE(app->ok({{"cmd", "key"}, {"key", "return"}}));
    ASSERT_TRUE(waitForRequests(*app, "search.php", 1));
    // The operator decodes q back to exactly the text typed, & and # included.
    EXPECT_EQ(op->requestsTo("search.php").back().param("q"), "a&b #c");
    ASSERT_TRUE(waitForText(*app, "a&b #c 特辑 (2026)")) << app->lastError();

    // A Latin search and one without results; each goes first into the history, once.
    for (const char* text : {"Night", "没有", "a&b #c"}) {
        // The clear tap's result is not checked; the eight backspaces below empty the field
        // anyway, since no text here is longer than six characters.
        app->tapIdentifier("clear");
        const ViewNode tree = app->dump(); // the field points into it
        auto field = tree.withClass("TextField");
        ASSERT_NE(field, nullptr);
        app->tapAt(field->midX(), field->midY());
        for (int i = 0; i < 8; ++i)
            app->ok({{"cmd", "key"}, {"key", "backspace"}});
        ASSERT_TRUE(app->type(text));
        ASSERT_TRUE(app->ok({{"cmd", "key"}, {"key", "return"}}));
        app->waitIdle();
    }
    // The history file is read only after all four searches have reached the operator.
    ASSERT_TRUE(waitForRequests(*app, "search.php", 4));
    // From here on the test reads the program's data folder; TearDown points it back.
    useAppFiles();
    // Newest first, one entry per text: "a&b #c" moves to the front rather than appearing twice.
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", -1), json::array({"a&b #c", "没有", "Night"}));

    // Tapping a result, whose label shows its year, opens the detail screen.
    ASSERT_TRUE(app->tapText("a&b #c 特辑 (2026)")) << app->lastError();
    ASSERT_TRUE(app->waitFor([&](const ViewNode&) { return app->screen() == "DetailViewController"; })) << app->lastError();
}

TEST_F(BrowseJourneyTest, FavouritesListedOpenedAndTheThirdOfFiveDeleted) {
    // The favourites are written into the program's folder before launch, so the program reads
    // them when it starts.
    useAppFiles();
    json list = json::array();
    // Titles come from the catalogue so the rows can be found by their text; all five use the year
    // 2020, which each row shows after the title.
    for (int id : {1001, 1002, 1003, 1004, 1005})
        list.push_back({{"videoId", std::to_string(id)},
                        {"title", op->catalogue().find(id)->title},
                        {"year", "2020"},
                        {"poster", ""},
                        {"rating", ""},
                        {"rating_count", ""},
                        {"tags", ""}});
    PListHandle::createPListFile("Favorite.plist", 1);
    // Adding in reverse order leaves 1001 first once all five are in.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        PListHandle::addObjectToArrayValue("Favorite.plist", *it); // each goes first
    auto app = launch();
    ASSERT_TRUE(tapImage(*app, "icon_more"));
    ASSERT_TRUE(waitForText(*app, "我的收藏"));
    ASSERT_TRUE(app->tapText("我的收藏"));
    const std::string second = op->catalogue().find(1002)->title + " (2020)";
    ASSERT_TRUE(waitForText(*app, second)) << app->lastError();

    ASSERT_TRUE(app->tapText(second));
    ASSERT_TRUE(app->waitFor([&](const ViewNode&) { return app->screen() == "DetailViewController"; }));
    // Back returns to the favourites list, which must still show the next row.
    ASSERT_TRUE(app->back());
    const std::string third = op->catalogue().find(1003)->title + " (2020)";
    ASSERT_TRUE(waitForText(*app, third));

    // The dump is kept in a named value because `row` points into it.
    const ViewNode tree = app->dump();
    const ViewNode* row = tree.withText(third);
    ASSERT_NE(row, nullptr);
    // A left swipe at the row's height reveals 删除.
    ASSERT_TRUE(swipeLeft(*app, row->midY()));
    ASSERT_TRUE(waitForText(*app, "删除")) << app->lastError();
    ASSERT_TRUE(app->tapText("删除"));
    ASSERT_TRUE(app->waitFor([&](const ViewNode& t) { return !t.withText(third); }));
    std::vector<std::string> ids;
    // The file is read after the row disappears and must keep the other four in their order.
    for (const auto& f : PListHandle::getAllValues("Favorite.plist", -1))
        ids.push_back(f["videoId"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"1001", "1002", "1004", "1005"}));
}

TEST_F(BrowseJourneyTest, HistoryByDayOpensOnlineAndLocalAndDeletesOne) {
    useAppFiles();
    // The history rows go into the database in the program's Documents folder, opened here by the
    // test process.
    SqliteHandle::initDatabaseAt(platform::Paths::documents() + "/database.sqlite3");
    // Every entry is episode 1 on the site lanting. Local entries get a playtime of 75, shown as
    // 1分15秒 (75 = 60 + 15).
    auto add = [](const std::string& key, const std::string& vid, const std::string& title, std::time_t when,
                  bool local) {
        VideoHistory h;
        h.setM3u8Md5(key);
        h.setVideoid(vid);
        h.setVideoTitle(title);
        h.setSite("lanting");
        h.setNumber("1");
        h.setNumberTitle("1");
        h.setViewTime(localTime(when));
        h.setPlaytime(local ? 75 : 0);
        h.setIsLocal(local);
        SqliteHandle::addHistory(h);
    };
    // Offsets from now: the online entry is 60 s old, the local one 30 s and the old one ten days.
    // So the local entry is today's newest and the old one falls under 更早.
    const std::time_t now = std::time(nullptr);
    add("k-online", "2001", op->catalogue().find(2001)->title, now - 60, false);
    add("k-local", "2002", op->catalogue().find(2002)->title, now - 30, true);
    add("k-old", "2003", op->catalogue().find(2003)->title, now - 10 * 86400, false);
    // The test's own handle is moved off the program's database before launching.
    SqliteHandle::initDatabaseAt(ownDir.file("database.sqlite3"));

    auto app = launch();
    ASSERT_TRUE(tapImage(*app, "icon_more"));
    ASSERT_TRUE(waitForText(*app, "观看记录"));
    ASSERT_TRUE(app->tapText("观看记录"));
    // The test waits on the local entry's label because it shows both the 本地 marker and the stored
    // playtime.
    ASSERT_TRUE(waitForText(*app, "[本地] 观看至1分15秒")) << app->lastError();
    ViewNode tree = app->dump();
    ASSERT_NE(tree.withText("今天"), nullptr);
    ASSERT_NE(tree.withText("更早"), nullptr);
    // Today's two entries, newest first, then the earlier one under its own day.
    std::vector<double> ys;
    // Expected order: today's header, the local entry, the online one, the earlier header, the old
    // entry. An ascending y means top to bottom.
    for (const std::string& text : {std::string("今天"), op->catalogue().find(2002)->title + " 第1集",
                                    op->catalogue().find(2001)->title + " 第1集", std::string("更早"),
                                    op->catalogue().find(2003)->title + " 第1集"}) {
        const ViewNode* node = tree.withText(text);
        ASSERT_NE(node, nullptr) << text;
        ys.push_back(node->y);
    }
    EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));
    EXPECT_GE(ys[0], 64); // under the navigation bar

    // The online entry opens the title's detail.
    const std::string online = op->catalogue().find(2001)->title + " 第1集";
    ASSERT_TRUE(app->tapText(online));
    ASSERT_TRUE(app->waitFor([&](const ViewNode&) { return app->screen() == "DetailViewController"; }));
    ASSERT_TRUE(app->back());

    // The earlier entry is deleted with a swipe, taking its day with it.
    const std::string old = op->catalogue().find(2003)->title + " 第1集";
    // The tree is kept alive in a named value because `row` points into it.
    ASSERT_TRUE(waitForText(*app, old));
    const ViewNode oldTree = app->dump();
    const ViewNode* row = oldTree.withText(old);
    ASSERT_TRUE(swipeLeft(*app, row->midY()));
    ASSERT_TRUE(waitForText(*app, "删除"));
    ASSERT_TRUE(app->tapText("删除"));
    // Deleting the only entry of its day must also remove that day's header.
    ASSERT_TRUE(app->waitFor([&](const ViewNode& t) { return !t.withText(old) && !t.withText("更早"); }));

    // The local entry plays its download at once.
    ASSERT_TRUE(app->tapText(op->catalogue().find(2002)->title + " 第1集"));
    // Tapping the local entry must reach the player directly, without the detail screen.
    ASSERT_TRUE(app->waitFor([&](const ViewNode&) { return app->screen() == "PlayerViewController"; }))
        << app->screen();

    // The program's database is reopened to check what the delete stored; TearDown switches back.
    SqliteHandle::initDatabaseAt(platform::Paths::documents() + "/database.sqlite3");
    std::vector<std::string> keys;
    // Entries without a key count as empty strings. The deleted row must be gone and the online
    // one kept exactly once.
    for (const auto& h : SqliteHandle::historyList())
        keys.push_back(h->m3u8Md5().value_or(""));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "k-old"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "k-online"), 1);
}

TEST_F(BrowseJourneyTest, SettingsStoreTheSwitchAndTheDownloadCount) {
    auto app = launch();
    ASSERT_TRUE(tapImage(*app, "icon_more"));
    ASSERT_TRUE(waitForText(*app, "非wifi环境允许使用"));
    // Before any change the page shows 本地 and the count 5个影片.
    ASSERT_NE(app->dump().withText("本地"), nullptr);
    ASSERT_NE(app->dump().withText("5个影片"), nullptr);
    const ViewNode tree = app->dump();
    const ViewNode* toggle = tree.withClass("Switch");
    ASSERT_NE(toggle, nullptr);
    // Toggling the page's Switch must write [true] to Wifi3GConfig.plist in the program's folder.
    ASSERT_TRUE(app->tapAt(toggle->midX(), toggle->midY()));
    app->waitIdle();
    useAppFiles();
    EXPECT_EQ(PListHandle::getAllValues("Wifi3GConfig.plist", -1), json::array({true}));

    // 同时下载 opens a picker. After 10个影片 is chosen, the value stored in Downloadnums.plist and the
    // count DownloadControl::downloadNums() reports are each checked as they are.
    ASSERT_TRUE(app->tapText("同时下载"));
    ASSERT_TRUE(waitForText(*app, "10个影片"));
    ASSERT_TRUE(app->tapText("10个影片"));
    app->waitIdle();
    EXPECT_EQ(PListHandle::getAllValues("Downloadnums.plist", -1), json::array({3}));
    EXPECT_EQ(DownloadControl::downloadNums(), 10);
    ASSERT_TRUE(app->back());
    // Back on the More screen, the row shows the new count.
    ASSERT_TRUE(app->waitFor([&](const ViewNode& t) {
        return app->screen() == "MoreViewController" && t.withText("10个影片");
    }));
}

TEST_F(BrowseJourneyTest, ReviewLayoutHidesTheSettingsAndTheLocalLibrary) {
    // In the operator's "review" scenario the More page still lists the favourites, the history
    // and 去评分, but the settings rows and 本地 are absent.
    ASSERT_TRUE(op->setScenario("review"));
    auto app = launch();
    ASSERT_TRUE(tapImage(*app, "icon_more"));
    ASSERT_TRUE(waitForText(*app, "观看记录"));
    const ViewNode tree = app->dump();
    EXPECT_NE(tree.withText("我的收藏"), nullptr);
    EXPECT_NE(tree.withText("去评分"), nullptr);
    for (const char* gone : {"设置", "非wifi环境允许使用", "同时下载", "本地"})
        EXPECT_EQ(tree.withText(gone), nullptr) << gone;
}

} // namespace
