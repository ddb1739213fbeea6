// A title's detail acted out on the real program through its automation socket: from a home tile
// to the detail and its sites, pages and grid; the two failures; play dispatch under Wi-Fi and
// under mobile data; the reminder's favourites file; the rating prompt's two answers.
#include "demo-operator/DemoOperator.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

// Each test gets its own demo operator; each AppDriver is built from options(), which sets no data
// folder.
class DetailJourneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(opDir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    // Both hosts come from the running operator. `network` is passed as given: "wifi" by default,
    // "mobile" in the mobile-data test.
    AppDriver::Options options(const std::string& network = "wifi") {
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        o.network = network;
        return o;
    }
    // Dereferences the catalogue's detail for `id`, built with the operator's addresses; titleOf
    // reads its title field.
    json detail(int id) { return *op->catalogue().detail(std::to_string(id), op->addresses()); }
    std::string titleOf(int id) { return detail(id)["title"]; }

    // Launches, waits for the home page and taps the tile of `id`.
    void openFromHome(AppDriver& app, const std::string& tileTitle) {
        // A failed ASSERT here only leaves this helper; the caller carries on, and its next wait
        // fails instead.
        ASSERT_TRUE(app.start()) << app.lastError();
        ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText(tileTitle); })) << app.lastError();
        ASSERT_TRUE(app.tapText(tileTitle)) << app.lastError();
    }
    // Counts as the detail screen when both 下载 and 播放 are on screen; failure screens lack 播放.
    static bool detailShown(const ViewNode& t) { return t.withText("下载") && t.withText("播放"); }
    // Episode cells are found by their identifier, in dump order, which the grid checks treat as
    // row order.
    static std::vector<const ViewNode*> episodeCells(const ViewNode& t) {
        return t.findAll([](const ViewNode& n) { return n.identifier == "DetailCellIdentifier"; });
    }

    // How far a button's mark stands out from what lies around it on the picture: the contrast
    // (1 to 21) of its brightest pixel with the typical one (most of a button is its background).
    static double markContrast(const platform::ui::Image& picture, const ViewNode& window,
                               const ViewNode& button) {
        // Maps points to pixels by the picture's width over the window's. For example, 750 px over
        // 375 points gives 2, so a 44-point button spans 88 pixels.
        const double scale = picture.pixelWidth() / window.width;
        std::vector<double> lum;
        for (int y = int(button.y * scale); y < int((button.y + button.height) * scale); ++y)
            for (int x = int(button.x * scale); x < int((button.x + button.width) * scale); ++x) {
                const platform::ui::Color c = picture.pixelAt(x, y);
                // Converts an sRGB channel in 0..1 to linear light before it is weighted.
                auto linear = [](double v) {
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                lum.push_back(0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b));
            }
        // A button covering no pixels yields 0, which fails every threshold.
        if (lum.empty()) return 0;
        std::sort(lum.begin(), lum.end());
        // Divides the brightest luminance by the median, each plus 0.05. For example, a brightest
        // value of 1.0 over a median of 0.2 gives 1.05 / 0.25 = 4.2.
        return (lum.back() + 0.05) / (lum[lum.size() / 2] + 0.05);
    }
    // Prefers a node identified as "back" and otherwise takes the node showing the back image.
    static const ViewNode* backButton(const ViewNode& tree) {
        if (auto* own = tree.withIdentifier("back")) return own;
        return tree.find([](const ViewNode& n) { return n.image == "nav_icon_back"; });
    }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
};

TEST_F(DetailJourneyTest, TileToDetailWithSitesPagesAndGrid) {
    AppDriver app(options());
    openFromHome(app, titleOf(2001));
    ASSERT_TRUE(app.waitFor(detailShown)) << app.lastError();
    EXPECT_EQ(app.screen(), "DetailViewController");

    // Opening the tile sends exactly one GET to detail.php, carrying the id, mp=1 and the common
    // keys.
    const auto asked = op->requestsTo("detail.php");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].param("id"), "2001");
    EXPECT_EQ(asked[0].param("mp"), "1");
    for (const char* key : {"v", "app", "deviceid", "devicetype"})
        EXPECT_TRUE(asked[0].hasParam(key)) << key;

    // The expected texts are built from the operator's own detail, so they follow the catalogue.
    const json d = detail(2001);
    ViewNode tree = app.dump();
    EXPECT_TRUE(tree.withText(d["title"].get<std::string>()));
    EXPECT_TRUE(tree.withText("年份:" + d["year"].get<std::string>()));
    EXPECT_TRUE(tree.withText("导演:" + d["director"].get<std::string>()));
    EXPECT_TRUE(tree.withText("(" + d["rating"].get<std::string>() + ") " + d["rating_count"].get<std::string>() + "人评"));
    // A teleplay's grid has four columns.
    auto cells = episodeCells(tree);
    ASSERT_GE(cells.size(), 8u);
    // 61.25 is the width of a four-column cell. Cell 4 sits at cell 0's x on a lower row, which
    // shows the wrap after four.
    EXPECT_NEAR(cells[0]->width, 61.25, 0.01);
    EXPECT_NEAR(cells[4]->x, cells[0]->x, 0.01);
    EXPECT_GT(cells[4]->y, cells[0]->y);

    // The site menu offers every site with episodes, and not the one without.
    const std::string first = d["sitetotitle"]["lanting"], second = d["sitetotitle"][d["sites"][1].get<std::string>()];
    // The menu opens from the current site's label: lanting is the first site, sites[1] the
    // second.
    ASSERT_TRUE(app.tapText(first)) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("请选视频来源"); })) << app.lastError();
    tree = app.dump();
    EXPECT_TRUE(tree.withText(second));
    // kongbai is named in the detail but has no episodes, so it must not be offered.
    EXPECT_FALSE(tree.withText(d["sitetotitle"]["kongbai"].get<std::string>()));
    ASSERT_TRUE(app.tapText(second)) << app.lastError();
    // Choosing the second site closes the menu and leaves that site's name on the label.
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return !t.withText("请选视频来源") && t.withText(second); }))
        << app.lastError();

    ASSERT_TRUE(app.back()) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return !detailShown(t); })) << app.lastError();
    EXPECT_EQ(app.screen(), "MainViewController");
}

TEST_F(DetailJourneyTest, AFilmHasOneColumn) {
    AppDriver app(options());
    openFromHome(app, titleOf(1002));
    ASSERT_TRUE(app.waitFor(detailShown)) << app.lastError();
    const ViewNode tree = app.dump(); // the cells point into it
    auto cells = episodeCells(tree);
    ASSERT_FALSE(cells.empty());
    // A film's cells span a single 290-point column.
    EXPECT_NEAR(cells[0]->width, 290, 0.01);
}

// Two cases in one test, each with its own alert title and dismiss button.
TEST_F(DetailJourneyTest, FailuresAlertAndLeaveOnlyTheBackButton) {
    struct Case {
        const char* name;
        std::optional<demo::Fault> fault;
        std::string tile;
        const char* title;
        const char* button;
    };
    // The taken-down tile needs no fault because the operator serves it that way; the other case
    // drops the connection to detail.php.
    const std::vector<Case> cases{
        {"taken down", std::nullopt, "已下架影片", "该资源因版权或其他原因已经删除", "知道了"},
        {"connection dropped", demo::Fault::on("detail.php", demo::Fault::Kind::Drop), titleOf(2001), "网络异常", "好"},
    };
    // Each case uses a fresh AppDriver, and the faults are cleared at the end so the next case
    // starts without one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) op->setFault(*c.fault);
        AppDriver app(options());
        openFromHome(app, c.tile);
        ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText(c.title); })) << app.lastError();
        ViewNode tree = app.dump();
        EXPECT_TRUE(tree.withText(c.button));
        // Neither failure may leave the play button on screen.
        EXPECT_FALSE(tree.withText("播放"));
        ASSERT_TRUE(app.tapText(c.button)) << app.lastError();
        // After the alert is dismissed, back must return to the home page with its tiles.
        ASSERT_TRUE(app.back()) << app.lastError();
        ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withClass("VideoCellSubItem"); })) << app.lastError();
        op->clearFaults();
    }
}

// The bar is translucent and darkened over the header: its back arrow and heart stand out, and the
// back arrow still does over the blank screen a failed detail leaves.
TEST_F(DetailJourneyTest, BarButtonsStandOutOverTheHeaderAndAfterAFailure) {
    AppDriver app(options());
    openFromHome(app, titleOf(2001));
    ASSERT_TRUE(app.waitFor(detailShown)) << app.lastError();
    // The snapshot is taken after an idle wait so it matches the dump taken next.
    ASSERT_TRUE(app.waitIdle()) << app.lastError();
    auto picture = app.snapshot();
    ASSERT_TRUE(picture) << app.lastError();
    ViewNode tree = app.dump();
    const ViewNode* back = backButton(tree);
    const ViewNode* heart = tree.withIdentifier("btn_favorite");
    ASSERT_TRUE(back && heart);
    // 3.0 is the lowest contrast accepted between each mark and the bar behind it.
    EXPECT_GE(markContrast(*picture, tree, *back), 3.0);
    EXPECT_GE(markContrast(*picture, tree, *heart), 3.0);
    ASSERT_TRUE(app.back()) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) {
        return t.withClass("VideoCellSubItem") && !detailShown(t);
    })) << app.lastError();

    // The second visit's detail request is dropped, leaving a blank screen behind the alert.
    op->setFault(demo::Fault::on("detail.php", demo::Fault::Kind::Drop));
    ASSERT_TRUE(app.tapText(titleOf(2001))) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("网络异常"); })) << app.lastError();
    ASSERT_TRUE(app.tapText("好")) << app.lastError();
    ASSERT_TRUE(app.waitIdle()) << app.lastError();
    picture = app.snapshot();
    ASSERT_TRUE(picture) << app.lastError();
    tree = app.dump();
    back = backButton(tree);
    ASSERT_TRUE(back);
    EXPECT_GE(markContrast(*picture, tree, *back), 3.0);
    // A failed detail shows no heart.
    EXPECT_FALSE(tree.withIdentifier("btn_favorite"));
}

TEST_F(DetailJourneyTest, PlayOpensThePlayerOnWifi) {
    AppDriver app(options());
    openFromHome(app, titleOf(2001));
    ASSERT_TRUE(app.waitFor(detailShown)) << app.lastError();
    ASSERT_TRUE(app.tapText("播放")) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode&) { return app.screen() == "PlayerViewController"; }))
        << app.lastError();
}

TEST_F(DetailJourneyTest, MobileDataRefusesPlayButNotTheDownloadPicker) {
    AppDriver app(options("mobile"));
    openFromHome(app, titleOf(2001));
    ASSERT_TRUE(app.waitFor(detailShown)) << app.lastError();
    const ViewNode tree = app.dump(); // the cells point into it
    auto cells = episodeCells(tree);
    ASSERT_FALSE(cells.empty());
    // On mobile data, tapping an episode cell brings up the refusal alert instead of playing.
    ASSERT_TRUE(app.tapAt(cells[0]->midX(), cells[0]->midY())) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) {
        return t.withText("当前设置不允许非wifi环境下观看或下载视频，请更改设置");
    })) << app.lastError();
    ASSERT_TRUE(app.tapText("知道了")) << app.lastError();
    // Dismissing the alert keeps the detail open.
    EXPECT_EQ(app.screen(), "DetailViewController");
    // 下载 must still lead away from the detail, though not to the player.
    ASSERT_TRUE(app.tapText("下载")) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode&) { return app.screen() != "DetailViewController"; }))
        << app.lastError();
    EXPECT_NE(app.screen(), "PlayerViewController");
}

TEST_F(DetailJourneyTest, ReminderTogglesTheFavouritesFile) {
    AppDriver app(options());
    openFromHome(app, titleOf(2001));
    ASSERT_TRUE(app.waitFor(detailShown)) << app.lastError();
    // The file the program writes, under the driver's data folder.
    const auto file = std::filesystem::path(app.dataDir()) / "app" / "Documents" / "Favorite.plist";
    // Rereads the file on every call; a missing or unreadable file counts as an empty list.
    auto entries = [&] { return platform::PropertyList::read(file.string()).value_or(json::array()); };
    // Waits until the operator's push service knows a device before tapping, since the posts below
    // depend on the token the program registered.
    ASSERT_TRUE(app.waitFor([&](const ViewNode&) { return !op->push().devices().empty(); })) << app.lastError();
    ASSERT_TRUE(app.tapText("+更新提醒")) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("取消提醒"); })) << app.lastError();
    // Adding writes one entry, for 2001; removing must empty the file again.
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0]["videoId"], "2001");
    ASSERT_TRUE(app.tapText("取消提醒")) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("+更新提醒"); })) << app.lastError();
    EXPECT_TRUE(entries().empty());
    // With the push token the program got at launch, each change is posted for the title.
    ASSERT_TRUE(app.waitFor([&](const ViewNode&) { return op->requestsTo("add_fav_pelodrin.php").size() == 2; }))
        << app.lastError();
    // Two posts are expected, add and then remove, and the remove names id 2001.
    auto posts = op->requestsTo("add_fav_pelodrin.php");
    EXPECT_EQ(posts[0].form["a"], "add");
    EXPECT_EQ(posts[1].form["a"], "remove");
    EXPECT_EQ(posts[1].form["id"], "2001");
}

TEST_F(DetailJourneyTest, RatingPromptAcceptedOnceDeclinedLeaves) {
    // The prompt's title and both button labels are read from the title's comment_force_info, so
    // the test follows the catalogue.
    const json info = detail(3001)["comment_force_info"];
    const std::string title = info["title"], ok = info["ok"], cancel = info["cancel"];
    AppDriver app(options());
    openFromHome(app, titleOf(3001));
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText(title); })) << app.lastError();
    // Accepting closes the prompt and keeps the detail.
    ASSERT_TRUE(app.tapText(ok)) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return !t.withText(title) && detailShown(t); }))
        << app.lastError();
    ASSERT_TRUE(app.back()) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return !detailShown(t); })) << app.lastError();
    // Reopening the same title with the same driver must not ask again.
    ASSERT_TRUE(app.tapText(titleOf(3001))) << app.lastError();
    ASSERT_TRUE(app.waitFor(detailShown)) << app.lastError();
    ASSERT_TRUE(app.waitIdle()) << app.lastError();
    EXPECT_FALSE(app.dump().withText(title)); // accepted: not asked again
    ASSERT_TRUE(app.back()) << app.lastError();

    // A title not yet rated: declining closes its detail.
    AppDriver other(options());
    // A second driver, started from the same options, sees the prompt again; declining it returns
    // to the home page.
    openFromHome(other, titleOf(3001));
    ASSERT_TRUE(other.waitFor([&](const ViewNode& t) { return t.withText(title); })) << other.lastError();
    ASSERT_TRUE(other.tapText(cancel)) << other.lastError();
    ASSERT_TRUE(other.waitFor([](const ViewNode& t) { return !detailShown(t) && t.withClass("VideoCellSubItem"); }))
        << other.lastError();
    EXPECT_EQ(other.screen(), "MainViewController");
}

} // namespace
