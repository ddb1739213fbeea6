// A channel page: how pages of titles join the grid, the filter records of a reply, and the page
// itself against a real list server: the first request, filter choices with their escaping and
// tip, paging to the last short page, failures, overlapping loads and the floating panel.
#include "browse/ChannelViewController.h"
#include "browse/FilterScrollView.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "ScriptServer.h"

#include <gtest/gtest.h>

#include <optional>

using json = platform::Json;
using namespace platform::ui;
using browse_test::Asked;

namespace {

// Tests a channel page in two ways. First come the pure helpers: joinPage, which splits pages of
// titles into grid rows of three, and filterRecords, which turns a reply's filters and orders into
// panel rows. Then a fixture shows a real page in a window against a script server that serves up
// to 18 numbered titles per request. The server can also fail on request or leave out filters.
// Each test drives the page by choosing panel items, scrolling, refreshing or dragging, then waits
// on waitForAnswers before checking requests, rows, the tip and the panel.
json tiles(int n, int first = 1) {
    json list = json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", first + i}, {"title", "片" + std::to_string(first + i)}, {"poster", ""}});
    return list;
}

// Turns grid rows into their lengths, so a grid of 20 titles in rows of three reads
// [3,3,3,3,3,3,2].
json rowSizes(const json& rows) {
    json sizes = json::array();
    for (const auto& r : rows)
        sizes.push_back(r.size());
    return sizes;
}

// Calls joinPage with 3 columns and pages of 18. Tracing the second case: 20 titles make six full
// rows and a row of 2. The next full page of 18 gives one title to that row, which grows to 3. The
// other 17 titles become five new rows of 3 and a row of 2, for thirteen rows in all. A page
// shorter than 18 turns allowLoad off.
TEST(ChannelPaging, PagesJoinTheGridInRowsOfTheColumnCount) {
    struct Step {
        int titles;
        std::uint64_t offset;
        json sizesAfter;
        bool allowLoad;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"full first page, short second ends paging",
         {{18, 0, json{3, 3, 3, 3, 3, 3}, true}, {7, 18, json{3, 3, 3, 3, 3, 3, 3, 3, 1}, false}}},
        {"a row of 2 is completed by the next full page",
         {{20, 0, json{3, 3, 3, 3, 3, 3, 2}, true}, {18, 18, json{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2}, true}}},
        {"a short page leaves a short last row as it is",
         {{20, 0, json{3, 3, 3, 3, 3, 3, 2}, true}, {4, 18, json{3, 3, 3, 3, 3, 3, 2, 3, 1}, false}}},
        {"an empty page ends paging", {{0, 0, json::array(), false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json rows = json::array();
        int next = 1;
        for (const auto& step : c.steps) {
            // joinPage may complete the last short row of the rows it is given, and returns only
            // the rows to append, which is why ids must still run in order afterwards.
            auto join = ChannelViewController::joinPage(rows, tiles(step.titles, next), 3, 18, step.offset);
            next += step.titles;
            // An offset of 0 is a first page, so the test's grid starts over before the new rows
            // are appended.
            if (step.offset == 0) rows = json::array();
            for (auto& r : join.newRows)
                rows.push_back(r);
            EXPECT_EQ(rowSizes(rows), step.sizesAfter);
            EXPECT_EQ(join.allowLoad, step.allowLoad);
        }
        // Titles keep their order across rows.
        int expected = 1;
        for (const auto& row : rows)
            for (const auto& t : row)
                EXPECT_EQ(t["id"], expected++);
    }
}

// Each filter becomes a record whose data starts with an entry holding only the filter's title,
// followed by one title/val pair per value, marked with order "0". All orders share one record
// with key "order", marked with order "1". So the two filters and two orders here give three
// records.
TEST(ChannelFilters, RecordsComeFromFiltersThenOrders) {
    const json reply{{"filters",
                      {{{"key", "genre"}, {"title", "全部类型"}, {"data", {"动作", "a&b #c+"}}},
                       {{"key", "area"}, {"title", "全部地区"}, {"data", json::array()}}}},
                     {"orders", {{{"title", "最热"}, {"title_key", "hot"}}, {{"title", "最新"}, {"title_key", "new"}}}}};
    const json records = ChannelViewController::filterRecords(reply);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (json{{"key", "genre"},
                                {"data", {{{"title", "全部类型"}}, {{"title", "动作"}, {"val", "动作"}},
                                          {{"title", "a&b #c+"}, {"val", "a&b #c+"}}}},
                                {"order", "0"}}));
    EXPECT_EQ(records[1]["data"].size(), 1u);
    EXPECT_EQ(records[2], (json{{"key", "order"},
                                {"data", {{{"title", "最热"}, {"val", "hot"}}, {{"title", "最新"}, {"val", "new"}}}},
                                {"order", "1"}}));

    // Missing or malformed parts build no rows and do not stop anything.
    EXPECT_TRUE(ChannelViewController::filterRecords(json::object()).empty());
    EXPECT_TRUE(ChannelViewController::filterRecords(json{{"filters", "x"}, {"orders", 3}}).empty());
    // An empty orders list still yields its own record, while with no filters there are none to
    // build.
    EXPECT_EQ(ChannelViewController::filterRecords(json{{"orders", json::array()}}).size(), 1u);
    // A filter entry that is not an object is skipped, and the object next to it still yields a
    // record.
    EXPECT_EQ(ChannelViewController::filterRecords(json{{"filters", {1, {{"key", "k"}}}}}).size(), 1u);

    // Numbers stand for their text, in filter values as in order keys; other values are skipped.
    const json numeric = ChannelViewController::filterRecords(
        json{{"filters", {{{"key", "year"}, {"title", "全部年份"}, {"data", {2015, "2014", nullptr, 1.5}}}}},
             {"orders", {{{"title", "评分"}, {"title_key", 3}}}}});
    ASSERT_EQ(numeric.size(), 2u);
    EXPECT_EQ(numeric[0]["data"], (json{{{"title", "全部年份"}},
                                        {{"title", "2015"}, {"val", "2015"}},
                                        {{"title", "2014"}, {"val", "2014"}},
                                        {{"title", "1.5"}, {"val", "1.5"}}}));
    EXPECT_EQ(numeric[1]["data"], (json{{{"title", "评分"}, {"val", "3"}}}));
}

// Each test runs a fresh page in a 320×568 window. The handler reads the atomic switches below,
// which the test may change while requests are being answered.
class ChannelPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.setHandler([this](const Asked& a) -> std::optional<json> {
            // Answering nothing makes the server report a failure, which the page must treat as a
            // load error.
            if (failing) return std::nullopt;
            const int offset = std::stoi(a.params.count("offset") ? a.params.at("offset") : "0");
            // Pages hold up to 18 titles. With total 25, offset 0 gets 18 titles, ids 1 to 18, and
            // offset 18 gets 7, ids 19 to 25. Any offset past the total gets 0.
            const int count = std::max(0, std::min(18, total - offset));
            json page{{"data", tiles(count, offset + 1)}};
            if (withFilters) {
                page["filters"] = {{{"key", "genre"}, {"title", "全部类型"}, {"data", {"动作", "a&b #c+"}}},
                                   {{"key", "area"}, {"title", "全部地区"}, {"data", {"大陆"}}}};
                page["orders"] = {{{"title", "最热"}, {"title_key", "hot"}}, {{"title", "最新"}, {"title_key", "new"}}};
            }
            return page;
        });
    }
    // Clearing the root releases the navigation controller and the page it holds.
    void TearDown() override { window->setRootViewController(nullptr); }

    void show(std::optional<std::string> url) {
        page->setApiUrl(std::move(url));
        page->setViewFrame(Rect(0, 0, 320, 464));
        window->setRootViewController(NavigationController::create(page));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // Waits until the page has taken in the reply to its n-th request (or its failure).
    bool waitForAnswers(int n) {
        // The page is settled only when the server has seen and answered n requests and the page
        // shows no mask, no refresh and no further-page load. The wait gives up after 5 seconds
        // and returns false.
        return platform::MainLoop::runUntil(
            [&] {
                return static_cast<int>(server.asked().size()) >= n && server.answered() >= n && !page->hud_mask() &&
                       !page->refreshHeader()->isRefreshing() && !page->tabLoadMore().loading();
            },
            5);
    }
    void refresh() { page->refreshHeader()->beginRefreshing(); }
    FilterScrollView& row(size_t i) { return *page->filterRows().at(i); }
    void choose(size_t rowIndex, size_t item) {
        // Tapping an item in a panel row. In filter rows item 0 is the "all" entry, while the
        // order row starts with the first order.
        row(rowIndex).items().at(item)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    }
    void scrollToEnd() {
        auto& table = *page->tb_data();
        table.layoutIfNeeded();
        // Scrolling 20 points past the bottom of the content, enough to start loading a further
        // page.
        table.setContentOffset({0, table.contentSize().height - table.frame().height() + 20});
    }

    browse_test::ScriptServer server;
    std::atomic<bool> failing{false};
    std::atomic<bool> withFilters{true};
    std::atomic<int> total{25};
    std::shared_ptr<ChannelViewController> page = ViewController::make<ChannelViewController>();
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
};

TEST_F(ChannelPageTest, FirstRequestThenFilterChoicesSendEveryKeyEscapedAndNameThemInTheTip) {
    // The address carries its own query, and the page adds its parameters to it.
    show(server.url("/channel.php?cid=movie"));
    ASSERT_TRUE(waitForAnswers(1));
    auto first = server.asked("/channel.php").at(0);
    // Values for v, app and deviceid are copied from the request itself, so only their presence is
    // checked, along with the page size of 18, offset 0 and the device type.
    EXPECT_EQ(first.params, (std::map<std::string, std::string>{
                                {"cid", "movie"}, {"limit", "18"}, {"offset", "0"}, {"v", first.params["v"]},
                                {"app", first.params["app"]}, {"deviceid", first.params["deviceid"]},
                                {"devicetype", "0"}}));

    // Two filters and the orders: three rows of 32 and the band, 101 points; the first order is in
    // force from the start and named in the tip.
    ASSERT_NE(page->view_filters(), nullptr);
    // With band height 5, as the reply without filters shows, 3 × 32 + 5 = 101.
    EXPECT_EQ(page->view_filters()->frame().height(), 101);
    EXPECT_EQ(page->tb_data()->tableHeaderView(), page->view_filters());
    ASSERT_EQ(page->filterRows().size(), 3u);
    EXPECT_EQ(page->lb_filters_tip()->text(), "最热");
    // Filters start with an empty value, meaning "all", and the order starts at the first order's
    // key.
    EXPECT_EQ(page->apiParams(), (std::map<std::string, std::string>{{"genre", ""}, {"area", ""}, {"order", "hot"}}));
    // 18 titles in rows of 3 make 6 rows.
    EXPECT_EQ(page->dataArray().size(), 6u);

    choose(0, 2); // "a&b #c+"
    choose(2, 1); // "最新": cancels the running request, so only its reply counts
    // The cancelled request may still reach the server, even after the new one: find the new one.
    auto askedForNew = [&]() -> std::optional<browse_test::Asked> {
        for (const auto& a : server.asked("/channel.php"))
            if (a.params.count("order") && a.params.at("order") == "new") return a;
        return std::nullopt;
    };
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return askedForNew().has_value(); }, 5));
    // Waiting for the page to settle after every request the server has seen, including a
    // cancelled one that reached it late.
    ASSERT_TRUE(waitForAnswers(static_cast<int>(server.asked().size())));
    EXPECT_EQ(page->lb_filters_tip()->text(), "a&b #c+ · 最新");
    const auto last = *askedForNew();
    // Characters with a meaning in a query are percent-encoded: & as %26, space as %20, # as %23
    // and + as %2B. The server decodes them back to the chosen text.
    EXPECT_NE(last.target.find("genre=a%26b%20%23c%2B"), std::string::npos) << last.target;
    // The unset area filter is still sent, as an empty value followed by the next parameter.
    EXPECT_NE(last.target.find("area=&"), std::string::npos) << last.target;
    EXPECT_NE(last.target.find("order=new"), std::string::npos) << last.target;
    EXPECT_NE(last.target.find("offset=0"), std::string::npos) << last.target;
    EXPECT_EQ(last.params.at("genre"), "a&b #c+");
    EXPECT_TRUE(row(0).items().at(2)->isSelected());
    EXPECT_FALSE(row(0).items().at(0)->isSelected());

    // The filter row's first choice again: the key goes with an empty value, and the tip drops it.
    const int before = static_cast<int>(server.asked().size());
    choose(0, 0);
    ASSERT_TRUE(waitForAnswers(before + 1));
    EXPECT_EQ(page->lb_filters_tip()->text(), "最新");
    EXPECT_EQ(server.asked("/channel.php").back().params.at("genre"), "");
    // The panel was built once, and kept the choices.
    EXPECT_EQ(page->filterRows().size(), 3u);
    EXPECT_TRUE(row(2).items().at(1)->isSelected());
}

TEST_F(ChannelPageTest, PagingStopsOnAShortPageAndAFailureKeepsTheRowsUnderTheTip) {
    // With 30 titles the first page is full at 18 and the second gets 12, which is short of 18 and
    // so ends paging.
    total = 30;
    show(server.url("/channel.php"));
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_TRUE(page->tabLoadMore().allowLoad());
    scrollToEnd();
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_EQ(server.asked().back().params.at("offset"), "18");
    // 18 + 12 = 30 titles in rows of 3 make ten full rows.
    EXPECT_EQ(rowSizes(page->dataArray()), (json{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(page->tb_data()->numberOfRowsInSection(0), 10);
    EXPECT_FALSE(page->tabLoadMore().allowLoad());
    scrollToEnd();
    platform::MainLoop::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(server.asked().size(), 2u); // paging has ended

    // A failed refresh: the tip, the panel gone, the rows kept; scrolling does nothing.
    failing = true;
    // A refresh starts over at offset 0, so this is the third request.
    refresh();
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_TRUE(page->loadError());
    EXPECT_EQ(page->view_filters(), nullptr);
    EXPECT_TRUE(page->view_filters_tip()->hidden());
    // The header holds the error tip while the rows from before the failure stay.
    EXPECT_NE(page->tb_data()->tableHeaderView(), nullptr);
    EXPECT_EQ(page->dataArray().size(), 10u);
    // Scrolling down with no panel must not bring up the floating tip.
    page->tb_data()->setContentOffset({0, 300});
    EXPECT_TRUE(page->view_filters_tip()->hidden());

    // A successful refresh builds the panel again, once, and paging works again.
    failing = false;
    refresh();
    ASSERT_TRUE(waitForAnswers(4));
    EXPECT_FALSE(page->loadError());
    ASSERT_NE(page->view_filters(), nullptr);
    // The panel is rebuilt from the new reply and its subviews are not stacked on an older build.
    EXPECT_EQ(page->view_filters()->subviews().size(), 4u); // three rows and the band
    // The refresh replaced the ten rows with the first page's six, and allowLoad is on again
    // because that page was full.
    EXPECT_EQ(page->dataArray().size(), 6u);
    EXPECT_TRUE(page->tabLoadMore().allowLoad());
}

TEST_F(ChannelPageTest, APanelRebuiltAfterAFailureShowsTheChoicesTheListWasAskedWith) {
    show(server.url("/channel.php"));
    ASSERT_TRUE(waitForAnswers(1));
    // Row 1 is the area filter, and its item 1 is its first value after the "all" entry.
    choose(1, 1); // 大陆
    ASSERT_TRUE(waitForAnswers(2));
    failing = true;
    refresh();
    ASSERT_TRUE(waitForAnswers(3));
    failing = false;
    refresh();
    ASSERT_TRUE(waitForAnswers(4));
    // The choice made before the failure is still sent, and the rebuilt panel must show it as
    // selected and in the tip.
    EXPECT_EQ(server.asked().back().params.at("area"), "大陆");
    ASSERT_EQ(page->filterRows().size(), 3u);
    EXPECT_TRUE(row(1).items().at(1)->isSelected());
    EXPECT_EQ(page->lb_filters_tip()->text(), "大陆 · 最热");
    EXPECT_EQ(page->apiParams().at("area"), "大陆");
}

TEST_F(ChannelPageTest, ARefreshDuringAFurtherPageDropsThatPage) {
    total = 30;
    show(server.url("/channel.php"));
    ASSERT_TRUE(waitForAnswers(1));
    // The further page answers late; a refresh overtakes it.
    server.holdWhen([](const Asked& a) { return a.params.count("offset") && a.params.at("offset") == "18"; }, 0.6);
    scrollToEnd();
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return server.asked().size() >= 2; }, 5));
    // The refresh starts while the further page is still being held.
    page->headerRereshing();
    // Three answers: the first page, the late further page and the refresh.
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return server.answered() >= 3; }, 5));
    platform::MainLoop::runUntil([] { return false; }, 0.2);
    // The first page only: the late page neither replaced it nor was appended to it.
    EXPECT_EQ(page->dataArray().size(), 6u);
    // The late page was dropped, so the grid still starts with title 1 and keeps six rows.
    EXPECT_EQ(page->dataArray()[0][0]["id"], 1);
    EXPECT_EQ(page->tb_data()->numberOfRowsInSection(0), 6);
    EXPECT_FALSE(page->tabLoadMore().loading());
}

TEST_F(ChannelPageTest, ChooseButtonFloatsThePanelAndTheNextScrollPutsItBack) {
    total = 60;
    show(server.url("/channel.php"));
    ASSERT_TRUE(waitForAnswers(1));
    auto& table = *page->tb_data();
    // Scrolled far enough that the panel in the table header is out of sight, so the floating tip
    // shows.
    table.setContentOffset({0, 400});
    EXPECT_FALSE(page->view_filters_tip()->hidden());
    // "筛选" reads first, its arrow after it, apart.
    window->layoutIfNeeded();
    auto& choose = *page->btn_choose();
    // The arrow image sits at least 2 points right of the title and inside the button.
    EXPECT_GE(choose.imageView().frame().minX(), choose.titleLabel().frame().maxX() + 2);
    EXPECT_LE(choose.imageView().frame().maxX(), choose.bounds().width());
    // At offset 50 part of the 101-point panel is still visible, so the tip stays hidden.
    table.setContentOffset({0, 50}); // the last panel row still shows
    EXPECT_TRUE(page->view_filters_tip()->hidden());
    table.setContentOffset({0, 400});

    // The panel moves out of the table onto the page's own view at the top. A placeholder header
    // takes its place, so the content offset stays at 400.
    page->btn_choose()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(page->view_filters()->superview(), &page->view());
    EXPECT_EQ(page->view_filters()->frame().y(), 0);
    EXPECT_EQ(table.tableHeaderView(), page->view_tmp_header());
    EXPECT_EQ(table.contentOffset().y, 400);
    EXPECT_TRUE(page->view_filters_tip()->hidden());

    // Any further scroll puts the panel back into the table header and shows the tip again.
    table.setContentOffset({0, 410});
    EXPECT_EQ(table.tableHeaderView(), page->view_filters());
    EXPECT_FALSE(page->view_filters_tip()->hidden());
}

TEST_F(ChannelPageTest, AReplyWithoutFiltersHasOnlyTheBandAndNoTip) {
    withFilters = false;
    total = 5;
    show(server.url("/channel.php"));
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_NE(page->view_filters(), nullptr);
    // With no filter rows the panel is the 5-point band alone.
    EXPECT_EQ(page->view_filters()->frame().height(), 5);
    EXPECT_TRUE(page->apiParams().empty());
    EXPECT_EQ(page->lb_filters_tip()->text(), "");
    // Five titles make a row of 3 and a row of 2, and a page short of 18 leaves nothing more to
    // load.
    EXPECT_EQ(rowSizes(page->dataArray()), (json{3, 2}));
    EXPECT_FALSE(page->tabLoadMore().allowLoad());
}

TEST_F(ChannelPageTest, WithoutAddressTheTipShowsAndNothingIsAsked) {
    show(std::nullopt);
    // Without an address the page fails at once, showing the error tip as the table header without
    // asking the server.
    EXPECT_TRUE(page->loadError());
    EXPECT_NE(page->tb_data()->tableHeaderView(), nullptr);
    page->headerRereshing();
    platform::MainLoop::runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(server.asked().empty());
}

TEST_F(ChannelPageTest, WithoutAddressAPullByHandFailsAgainAndStops) {
    show(std::nullopt);
    // The date key is removed first so that the end of the test can tell the pull wrote it.
    platform::UserDefaults::standard().removeObject("channel_view");
    auto& table = *page->tb_data();
    // Removing the header lets the test see the page set the tip again when the pull ends.
    table.setTableHeaderView(nullptr); // so that the tip's return shows
    // A point inside the table converted to window coordinates, where the touches must be sent.
    const Point top = table.convertPoint({160, 200}, nullptr);
    window->touchDown(top);
    // Dragging down 150 points in steps of 10 pulls the refresh header past the point where
    // release starts a refresh, as its label shows.
    for (int dy = 10; dy <= 150; dy += 10)
        window->touchMove({top.x, top.y + dy});
    EXPECT_EQ(page->refreshHeader()->statusLabel().text(), "释放更新");
    window->touchUp({top.x, top.y + 150});
    EXPECT_TRUE(platform::MainLoop::runUntil(
        [&] { return !page->refreshHeader()->isRefreshing() && table.tableHeaderView() != nullptr; }, 5));
    EXPECT_TRUE(page->loadError());
    EXPECT_TRUE(page->view_filters_tip()->hidden());
    EXPECT_TRUE(server.asked().empty());
    // The pull ended as any refresh does, under the page's own date key.
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey("channel_view").has_value());
}

} // namespace
