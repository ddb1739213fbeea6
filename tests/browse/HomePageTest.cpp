// The home page and its poster grid: rows cut from the reply, the grid's geometry on each screen,
// the tiles' contents, and the page's failure tip and refreshes against a real list server.
#include "browse/HomeViewController.h"
#include "browse/VideoCell.h"
#include "core/AdConfig.h"
#include "core/NSString_DES.h"
#include "platform/adsdk/GDT.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

using json = platform::Json;
using namespace platform::ui;

namespace {

// Tile ids run from first to first+n-1, with titles "片" plus the id and an empty poster, so a
// tile's position can be read from its id.
json tiles(int n, int first = 1) {
    json list = json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", first + i}, {"title", "片" + std::to_string(first + i)}, {"poster", ""}});
    return list;
}

// sectionsFromReply cuts each section's tiles into rows of col: 7 tiles give rows of 3, 3 and 1 on
// a phone's 3 columns, and 5 and 2 on a tablet's 5. A section with no data key is dropped. One
// whose data is empty or not a list keeps its header with no rows. A reply that is not a list
// gives no sections, and non-object entries are skipped.
TEST(HomeSections, RowsAreCutFromTheReply) {
    struct Case {
        const char* name;
        json data;
        int col;
        json expectedRowSizes; // per kept section
    };
    const std::vector<Case> cases{
        {"7 tiles on a phone", json::array({{{"title", "a"}, {"data", tiles(7)}}}), 3,
         json::array({{3, 3, 1}})},
        {"7 tiles on a tablet", json::array({{{"title", "a"}, {"data", tiles(7)}}}), 5,
         json::array({{5, 2}})},
        {"section without data is dropped",
         json::array({{{"title", "a"}}, {{"title", "b"}, {"data", tiles(3)}}}), 3, json::array({{3}})},
        {"empty tile list keeps its header", json::array({{{"title", "a"}, {"data", json::array()}}}), 3,
         json::array({json::array()})},
        {"tile list that is not a list", json::array({{{"title", "a"}, {"data", "x"}}}), 3,
         json::array({json::array()})},
        {"reply that is not a list", json{{"title", "a"}}, 3, json::array()},
        {"sections that are not objects", json::array({1, "x", {{"title", "b"}, {"data", tiles(1)}}}), 3,
         json::array({{1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kept section comes back as an object with a title and a data array of rows, each
        // row an array of tiles.
        const json sections = HomeViewController::sectionsFromReply(c.data, c.col);
        ASSERT_EQ(sections.size(), c.expectedRowSizes.size());
        for (size_t s = 0; s < sections.size(); ++s) {
            json sizes = json::array();
            for (const auto& row : sections[s]["data"])
                sizes.push_back(row.size());
            EXPECT_EQ(sizes, c.expectedRowSizes[s]);
        }
    }
    // Tiles keep the reply's order across rows.
    const json sections = HomeViewController::sectionsFromReply(json::array({{{"data", tiles(4)}}}), 3);
    EXPECT_EQ(sections[0]["title"], "");
    EXPECT_EQ(sections[0]["data"][1][0]["id"], 4);
}

class GridTest : public ::testing::Test {
  protected:
    // Device::current() is shared by every test, so the idiom is put back to phone after each one.
    void TearDown() override { platform::Device::current().setIdiom(platform::Idiom::Phone); }
};

// Tiles sit 5 points apart with 5-point margins, so width is (screen - 5·(col+1))/col: (320-20)/3
// = 100, (375-20)/3 ≈ 118.333 and (768-30)/5 = 147.6. Poster height is 4/3 of that with the
// fraction dropped (133.3→133, 157.8→157, 196.8→196). A tile is 22 taller than its poster and a
// row 27 taller, e.g. 133+27 = 160.
TEST_F(GridTest, TileGeometryFollowsTheScreenWidth) {
    struct Case {
        double screenWidth;
        int col;
        double w, h, row;
    };
    for (const Case& c :
         {Case{320, 3, 100, 133, 160}, Case{375, 3, 118.333, 157, 184}, Case{768, 5, 147.6, 196, 223}}) {
        SCOPED_TRACE(c.screenWidth);
        platform::Device::current().setScreenSize({c.screenWidth, 1024});
        auto cell = VideoCell::initVideoCell("HomeViewTableViewCell", c.col, {});
        EXPECT_EQ(cell->heightForCell(), c.row);
        cell->layoutIfNeeded();
        for (int i = 0; i < c.col; ++i) {
            auto tile = cell->item(i);
            ASSERT_NE(tile, nullptr);
            // Tags count from 100 in column order.
            EXPECT_EQ(tile->tag(), 100 + i);
            EXPECT_NEAR(tile->frame().x(), 5 + i * (c.w + 5), 0.01);
            EXPECT_NEAR(tile->frame().width(), c.w, 0.01);
            EXPECT_EQ(tile->frame().height(), c.h + 22);
            tile->layoutIfNeeded();
            EXPECT_EQ(tile->img_poster()->frame().height(), c.h);
            // The title sits 5 below the poster, and the subtitle sits 24 above the poster's
            // bottom so it overlays the poster.
            EXPECT_EQ(tile->lb_title()->frame().y(), c.h + 5);
            EXPECT_EQ(tile->lb_sub_title()->frame().y(), c.h - 24);
        }
    }
}

// Two tiles fill a three-column row. The first, whose id is a number, still reports vid "7", gets
// its update text on a half-transparent black band and shows the placeholder for its empty poster.
// The second, with empty update text, gets a clear band. The unused third is hidden and reports
// kNoIndex.
TEST_F(GridTest, TilesShowTheirTitlesAndOverlaysAndTheRestHide) {
    platform::Device::current().setIdiom(platform::Idiom::Phone);
    auto cell = VideoCell::initVideoCell("HomeViewTableViewCell", 3, {});
    cell->valueForCell(json::array({{{"id", 7}, {"title", "甲"}, {"update_to", "更新至5集"}, {"poster", ""}},
                                    {{"id", "8"}, {"title", "乙"}, {"update_to", ""}}}));
    auto first = cell->item(0), second = cell->item(1), third = cell->item(2);
    EXPECT_FALSE(first->hidden());
    EXPECT_EQ(first->index(), 0u);
    EXPECT_EQ(first->videoShow()->vid(), "7");
    EXPECT_EQ(first->lb_title()->text(), "甲");
    EXPECT_EQ(first->lb_sub_title()->text(), "更新至5集");
    EXPECT_EQ(first->lb_sub_title()->backgroundColor(), Color::rgba(0, 0, 0, 0.5));
    EXPECT_EQ(first->img_poster()->image(), Image::named("poster_placeholder"));
    EXPECT_EQ(second->lb_sub_title()->backgroundColor(), Color::clear());
    EXPECT_EQ(second->index(), 1u);
    EXPECT_TRUE(third->hidden());
    EXPECT_EQ(third->index(), VideoCellSubItem::kNoIndex);

    // A reused row shows nothing of its earlier tiles.
    cell->valueForCell(json::array({{{"id", 9}, {"title", "丙"}}}));
    // Refilling with one tile clears the first tile's old update text and band, and the second
    // tile both hides and drops its video.
    EXPECT_EQ(first->lb_sub_title()->text(), "");
    EXPECT_EQ(first->lb_sub_title()->backgroundColor(), Color::clear());
    EXPECT_TRUE(second->hidden());
    EXPECT_EQ(second->videoShow(), nullptr);
}

// A page in a navigation stack whose list comes from a small server that can be made to fail.
class HomePageTest : public ::testing::Test {
  protected:
    // The handler runs on the server's thread and reads reply under the mutex at each request, so
    // a test can swap the reply mid-run. A success wraps {"status":200,"data":reply},
    // DES-encrypted with the envelope key, while a failing request gets a bare 500.
    void SetUp() override {
        server.server().Get("/home.php", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the failure check, so failed requests count too.
            ++requests;
            if (failing) {
                res.status = 500;
                return;
            }
            std::lock_guard lock(mutex);
            res.set_content(*NSString_DES::encryptUseDESWithkey(json{{"status", 200}, {"data", reply}}.dump(),
                                                                platform::Settings::envelopeKey()),
                            "text/plain");
        });
        server.start();
        reply = json::array(
            {{{"title", "热播"}, {"data", tiles(4)}}, {{"title", "电影"}, {"data", tiles(2, 10)}}});
    }
    // Detaching the page from the window lets the page be released at the end of each test.
    void TearDown() override { window->setRootViewController(nullptr); }

    // Address and frame are set before the page goes into the window, where it appears and asks
    // for its list; the tests wait for that first request right after.
    void show(std::optional<std::string> url) {
        page->setApiUrl(std::move(url));
        page->setViewFrame(Rect(0, 0, 320, 464));
        window->setRootViewController(NavigationController::create(page));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // True once n requests have arrived and the loading mask is gone, and false if that takes
    // longer than the 5 given to runUntil.
    bool waitForRequests(int n) {
        return platform::MainLoop::runUntil([&] { return requests >= n && !page->hud_mask(); }, 5);
    }
    // The failure tip is the table's header view, so its presence is the tip.
    bool tipShown() { return page->tb_data()->tableHeaderView() != nullptr; }

    support::LocalServer server;
    std::mutex mutex;
    json reply;
    std::atomic<int> requests{0};
    std::atomic<bool> failing{false};
    // Each test gets its own page and window; the window is 320×568, and show sets the page frame
    // to 320×464.
    std::shared_ptr<HomeViewController> page = ViewController::make<HomeViewController>();
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
};

// The first load gives two sections. Its 4 tiles at 3 per row make 2 rows in section 0, and each
// section has a 30-high header holding one label and a 10-high footer.
TEST_F(HomePageTest, ListThenFailedRefreshKeepsItUnderTheTipThenSuccessClearsIt) {
    show(server.url("/home.php"));
    ASSERT_TRUE(waitForRequests(1));
    platform::MainLoop::runUntil([&] { return !page->dataArray().empty(); }, 2);
    ASSERT_EQ(page->dataArray().size(), 2u);
    EXPECT_FALSE(tipShown());
    auto& table = *page->tb_data();
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);
    EXPECT_EQ(table.rectForFooterInSection(0).height(), 10);
    auto header = table.headerViewForSection(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame().height(), 30);
    auto found = header->findAll([](const View& v) { return v.className() == "Label"; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(static_cast<Label&>(*found[0]).text(), "热播");
    // Every footer but the last carries a grey band.
    auto footer0 = table.footerViewForSection(0), footer1 = table.footerViewForSection(1);
    ASSERT_NE(footer0, nullptr);
    ASSERT_EQ(footer0->subviews().size(), 1u);
    // The band is 5 high at y 5, the lower half of the 10-high footer, across the full 320 width.
    EXPECT_EQ(footer0->subviews()[0]->frame(), Rect(0, 5, 320, 5));
    EXPECT_EQ(footer0->subviews()[0]->backgroundColor(), Color::rgb255(229, 229, 229));
    EXPECT_TRUE(footer1 == nullptr || footer1->subviews().empty());

    // With the server failing, a refresh shows the tip, stops the refresh header and keeps the two
    // sections already shown.
    failing = true;
    page->refreshHeader()->beginRefreshing();
    // Waits on the tip as well, since it appears only after the failed reply is handled.
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return requests >= 2 && tipShown(); }, 5));
    EXPECT_FALSE(page->refreshHeader()->isRefreshing());
    EXPECT_EQ(page->dataArray().size(), 2u);

    failing = false;
    {
        // The server thread reads reply, so it is replaced under the same lock.
        std::lock_guard lock(mutex);
        reply = json::array({{{"title", "新"}, {"data", tiles(1)}}});
    }
    // Calling headerRereshing directly takes the same request path without the pull. Success
    // removes the tip and replaces the data with the one new section.
    page->headerRereshing();
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return requests >= 3 && !tipShown(); }, 5));
    EXPECT_EQ(page->dataArray().size(), 1u);
}

// A footer ad built for the page is kept alive after the page is released. Tapping it and its
// close button must reach nothing, which shows as the footer staying in the window.
TEST_F(HomePageTest, AdFooterThatOutlivesThePageReachesNothingWhenTapped) {
    show(server.url("/home.php"));
    ASSERT_TRUE(waitForRequests(1));
    // A GDT footer ad, handed over as its placement would.
    auto handle = page->ad();
    ASSERT_TRUE(handle);
    // The handle is given the page's below-list id with native set before the load result arrives.
    handle->setCurrentAdConfig(
        AdConfig::initWithDic(json{{"id", HomeViewController::kGDTBelowId}, {"native", 1}}));
    auto loader = platform::adsdk::GDTNativeAd::make("k", "p");
    // One ad with an empty creative and no error is handed over, and the page builds its footer
    // from that.
    GDTNativeAdList ads{std::make_shared<platform::adsdk::GDTNativeAdData>(platform::adsdk::AdCreative{})};
    page->loadNativeAdCompleted(*handle, loader, ads, std::nullopt);
    // Drains the main loop so the work queued by the result, which builds the footer, runs before
    // the footer is looked for.
    platform::MainLoop::drain();
    auto footer = page->tb_footer_ad();
    ASSERT_TRUE(footer);
    auto found = footer->findAll([](const View& v) { return v.identifier() == "btn_footer_close"; });
    ASSERT_EQ(found.size(), 1u);
    auto close = std::static_pointer_cast<Button>(found[0]);

    // The footer is still held after the page has gone: its targets must not reach the page.
    std::weak_ptr<HomeViewController> weak = page;
    window->setRootViewController(nullptr);
    page.reset();
    // Drains queued work that might still hold the page; the weak pointer then proves nothing else
    // owns it.
    platform::MainLoop::drain();
    ASSERT_TRUE(weak.expired());
    // The footer goes back into the window so the tap has a hierarchy to travel through.
    window->addSubview(footer);
    tapView(*footer);
    close->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    // Neither the tap nor the close action removed the footer.
    EXPECT_EQ(footer->superview(), window.get());
}

TEST_F(HomePageTest, PullingTheListDownRefreshesIt) {
    show(server.url("/home.php"));
    ASSERT_TRUE(waitForRequests(1));
    platform::MainLoop::runUntil([&] { return !page->dataArray().empty(); }, 2);
    // home_view is removed first, so finding it afterwards proves the refresh stored its time
    // under that key.
    platform::UserDefaults::standard().removeObject("home_view");
    auto& table = *page->tb_data();
    // Converted to window coordinates for the window's touch calls. The point lands on a tile, yet
    // the drag still pulls the table.
    const Point top = table.convertPoint({160, 200}, nullptr); // on a tile: a drag there still pulls
    window->touchDown(top);
    // Fifteen moves of 10 points drag 150 down, far enough for the header to switch to its release
    // text; releasing then sends the second request.
    for (int dy = 10; dy <= 150; dy += 10)
        window->touchMove({top.x, top.y + dy});
    EXPECT_EQ(page->refreshHeader()->statusLabel().text(), "释放更新");
    window->touchUp({top.x, top.y + 150});
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return requests >= 2; }, 5));
    EXPECT_TRUE(platform::MainLoop::runUntil([&] { return !page->refreshHeader()->isRefreshing(); }, 5));
    // The refresh time is kept under the page's own key.
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey("home_view").has_value());
}

// With no address, the tip shows at once and there is no loading mask. Clearing the tip by hand
// and refreshing brings it back, and the server never sees a request.
TEST_F(HomePageTest, WithoutAddressTheTipShowsAndAPullFailsAgain) {
    show(std::nullopt);
    EXPECT_TRUE(tipShown());
    EXPECT_EQ(page->hud_mask(), nullptr);
    page->tb_data()->setTableHeaderView(nullptr);
    page->headerRereshing();
    EXPECT_TRUE(platform::MainLoop::runUntil([&] { return tipShown(); }, 5));
    EXPECT_EQ(requests, 0);
}

} // namespace
