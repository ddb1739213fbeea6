// The detail screen against the demo operator, in process: the request and what the reply fills,
// the site menu and pages, the failures, play dispatch, the reminder, the rating prompt, the
// last-watched tip and the screen's end.
#include "DetailWorld.h"
#include "app/MainStoryboard.h"
#include "core/AppState.h"
#include "core/Communication.h"
#include "core/NSString_DES.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "demo-operator/DemoOperator.h"
#include "platform/adsdk/AdNetwork.h"
#include "download/VideoDownloadViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "playback/DetailContent.h"
#include "playback/DetailReminderPosts.h"
#include "playback/DetailViewController.h"
#include "playback/DetailWebViewController.h"
#include "playback/PlayerViewController.h"
#include "support/LocalServer.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace platform::ui;

namespace {

class DetailScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(op.start(&error)) << error;
        AppState::shared().setAppToken("");
        AppState::shared().setInReview(false);
        support::openDetailWorld(op, data.path(), *window, root);
    }
    void TearDown() override {
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        window->setRootViewController(nullptr);
        platform::MainLoop::drain();
        platform::net::Reachability::shared().clearForcedStatus();
        AppState::shared().setAppToken("");
    }

    NavigationController& nav() { return *root->navigationController(); }

    // Pushes the detail of `vid` and waits for its answer (or failure) to be shown.
    std::shared_ptr<DetailViewController> open(const std::string& vid, bool waitForDetail = true) {
        auto detail = ViewController::make<DetailViewController>();
        detail->setVid(vid);
        nav().pushViewController(detail, false);
        settle();
        if (waitForDetail) {
            EXPECT_TRUE(platform::MainLoop::runUntil([&] { return detail->videoInfo() != nullptr; }, 10));
        }
        settle(0.6); // the grid's height and the tip come 0.1 and 0.5 seconds after filling
        return detail;
    }
    void settle(double seconds = 0) {
        platform::MainLoop::drain();
        if (seconds > 0) clock.advance(seconds);
        platform::MainLoop::drain();
        window->layoutIfNeeded();
    }
    json reply(int id) { return *op.catalogue().detail(std::to_string(id), op.addresses()); }
    static std::shared_ptr<AlertView> onlyAlert() {
        auto alerts = AlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }
    static std::vector<std::string> gridTexts(DetailViewController& d) {
        std::vector<std::string> texts;
        auto& cv = *d.cv_submovies();
        for (int i = 0; i < cv.numberOfItemsInSection(0); ++i) {
            auto cell = d.collectionViewCellForItemAtIndexPath(cv, {0, i});
            texts.push_back(std::dynamic_pointer_cast<Label>(cell->viewWithTag(DetailViewController::kCellLabelTag))->text());
        }
        return texts;
    }
    void setAllowOffWifi(bool on) {
        PListHandle::cleanPlist("Wifi3GConfig.plist", PListHandle::List);
        PListHandle::addObjectToArrayValue("Wifi3GConfig.plist", on);
    }

    // Answers detail.php from `replies` (id -> the envelope's data) on a server of the test's own.
    void serveDetails(std::map<std::string, json> replies) {
        detailServer.server().Get(
            "/detail.php", [replies](const httplib::Request& req, httplib::Response& res) {
                auto it = replies.find(req.get_param_value("id"));
                if (it == replies.end()) {
                    res.status = 404;
                    return;
                }
                res.set_content(
                    *NSString_DES::encryptUseDESWithkey(json{{"status", 200}, {"data", it->second}}.dump(),
                                                        platform::Settings::envelopeKey()),
                    "text/plain");
            });
        detailServer.start();
        AppState::shared().setFrontend_base(detailServer.url("/"));
    }

    support::LocalServer detailServer;
    support::TempDir opDir{"tavex-op"};
    support::TempDir data{"tavex-detail"};
    DemoOperator op{DemoOperator::Options::onFreePorts(opDir.path())};
    support::ManualClock clock;
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<BaseViewController> root;
};

// A native card that arrives while the player is up is made for the upright screen it is shown in:
// its two lines of description fit once the player has gone.
TEST_F(DetailScreenTest, ANativeCardThatArrivesUnderThePlayerFitsTheUprightScreen) {
    struct Player : ViewController {
        unsigned supportedInterfaceOrientations() const override { return OrientationMaskLandscapeRight; }
        InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
            return InterfaceOrientation::LandscapeRight;
        }
    };
    // The ad networks answer from the operator for this test only.
    platform::adsdk::AdServer::setAddress(op.configBase());
    struct Unset {
        ~Unset() { platform::adsdk::AdServer::setAddress(""); }
    } unset;
    auto& app = Application::sharedApplication();
    auto detail = ViewController::make<DetailViewController>();
    detail->setVid("1002");
    nav().pushViewController(detail, false);
    // Up before the detail and its ads have come.
    auto player = ViewController::make<Player>();
    detail->presentViewController(player, false);
    ASSERT_TRUE(app.isLandscape());
    for (int i = 0; i < 200 && !detail->lb_ad_des(); ++i) {
        platform::MainLoop::runUntil([&] { return detail->lb_ad_des() != nullptr; }, 0.05);
        settle(0.05);
    }
    ASSERT_TRUE(detail->lb_ad_des());
    ASSERT_TRUE(app.isLandscape());
    player->dismissViewControllerAnimated(false);
    settle();
    ASSERT_FALSE(app.isLandscape());
    // Laid out as the label lays out its text, the description fits within its frame: in two lines.
    const Label& description = *detail->lb_ad_des();
    const Size text = description.intrinsicContentSize();
    EXPECT_LE(text.width, description.frame().width() + 0.5) << "the description runs past its frame";
    EXPECT_LE(text.height, description.frame().height() + 0.5);
    EXPECT_GT(text.height, detail->lb_ad_title()->intrinsicContentSize().height * 1.5) << "not two lines";
}

TEST_F(DetailScreenTest, ReplyFillsTheScreenWithoutDroppedSites) {
    auto d = open("2001");
    const auto asked = op.requestsTo("detail.php");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].param("id"), "2001");
    EXPECT_EQ(asked[0].param("mp"), "1");

    const json r = reply(2001);
    EXPECT_FALSE(d->scroll_main()->hidden());
    EXPECT_EQ(d->title(), r["title"]);
    EXPECT_EQ(d->lb_year()->text(), "年份:" + r["year"].get<std::string>());
    EXPECT_EQ(d->lb_performer()->text(), "主演:" + r["actor"].get<std::string>());
    EXPECT_EQ(d->lb_rating()->text(), "(" + r["rating"].get<std::string>() + ") " +
                                          r["rating_count"].get<std::string>() + "人评");
    // "kongbai" has no episodes and is never offered.
    std::vector<std::string> expected;
    for (const auto& key : r["sites"])
        if (key != "kongbai") expected.push_back(r["sitetotitle"][key.get<std::string>()]);
    EXPECT_EQ(d->sitesTitle(), expected);
    ASSERT_TRUE(d->siteMenu());
    EXPECT_EQ(d->siteMenu()->items(), expected);
    EXPECT_EQ(d->siteMenu()->title(), "请选视频来源");
    EXPECT_EQ(d->btn_source()->currentTitle(), expected[0]);

    // Episodes in pages of 20: three page segments, a four-column grid of the first page.
    std::vector<std::string> pageTitles;
    for (const auto& page : r["submovies"]["lanting"])
        pageTitles.push_back(std::to_string(page["min"].get<int>()) + "-" + std::to_string(page["max"].get<int>()));
    ASSERT_EQ(pageTitles.size(), 3u);
    EXPECT_EQ(d->seg_changeMoviesPage()->sectionTitles(), pageTitles);
    EXPECT_EQ(d->segConstraint()->constant(), 30);
    const auto texts = gridTexts(*d);
    ASSERT_EQ(texts.size(), 20u);
    EXPECT_EQ(texts[0], r["submovies"]["lanting"][0]["submovies"][0]["title"]);
    auto first = d->cv_submovies()->cellForItemAtIndexPath({0, 0});
    auto fifth = d->cv_submovies()->cellForItemAtIndexPath({0, 4});
    ASSERT_TRUE(first && fifth);
    EXPECT_DOUBLE_EQ(first->frame().width(), 61.25);
    EXPECT_EQ(fifth->frame().x(), first->frame().x()); // the fifth starts the second row
    EXPECT_GT(d->tbConstraint()->constant(), 5 * 38);

    // The update strip of an unfinished show.
    EXPECT_FALSE(d->view_update_sub()->hidden());
    EXPECT_EQ(d->updateConstraint()->constant(), 61);

    // The third page, then another site with as many pages: the third page of that site shows.
    d->seg_changeMoviesPage()->setSelectedSegmentIndex(2);
    d->changeMoviePage();
    EXPECT_EQ(gridTexts(*d).size(), r["submovies"]["lanting"][2]["submovies"].size());
    d->menuItemDidClick(*d->siteMenu(), 1);
    const std::string secondKey = *d->sites()[1]->site();
    EXPECT_EQ(d->currentPageIndex(), 2);
    EXPECT_EQ(d->seg_changeMoviesPage()->selectedSegmentIndex(), 2);
    EXPECT_EQ(d->currentSite(), d->sites()[1]);
    EXPECT_EQ(d->btn_source()->currentTitle(), expected[1]);
    EXPECT_EQ(gridTexts(*d).front(), r["submovies"][secondKey][2]["submovies"][0]["title"]);

    d->menuItemDidClick(*d->siteMenu(), 0);
    EXPECT_EQ(d->currentPageIndex(), 2);
    settle(0.2); // the grid's height follows its reload

    // The introduction tab hides the grid; the episodes tab brings it back at its height.
    const double gridHeight = d->tbConstraint()->constant();
    d->seg_control()->setSelectedSegmentIndex(1);
    d->changeMoivesOrIntro();
    EXPECT_TRUE(d->cv_submovies()->hidden());
    EXPECT_EQ(d->tbConstraint()->constant(), 0);
    EXPECT_GT(d->lbConstraint()->constant(), 0);
    d->seg_control()->setSelectedSegmentIndex(0);
    d->changeMoivesOrIntro();
    EXPECT_FALSE(d->cv_submovies()->hidden());
    EXPECT_EQ(d->tbConstraint()->constant(), gridHeight);
}

// Sites with different page counts: the shown page stays where the new site has it, and the first
// page shows where it does not.
TEST_F(DetailScreenTest, ChangingSiteKeepsThePageTheNewSiteHas) {
    auto pages = [](const std::string& site, int count) {
        json list = json::array();
        for (int p = 0; p < count; ++p) {
            json episodes = json::array();
            for (int n = 1; n <= 4; ++n)
                episodes.push_back({{"id", site + std::to_string(p * 4 + n)},
                                    {"title", site + std::to_string(p) + "-" + std::to_string(n)},
                                    {"number", p * 4 + n}});
            list.push_back({{"min", p * 4 + 1}, {"max", p * 4 + 4}, {"submovies", episodes}});
        }
        return list;
    };
    serveDetails({{"77",
                   {{"id", "77"},
                    {"type", "teleplay"},
                    {"title", "三站剧"},
                    {"sites", {"a", "b", "c"}},
                    {"sitetotitle", {{"a", "甲站"}, {"b", "乙站"}, {"c", "丙站"}}},
                    {"submovies", {{"a", pages("a", 3)}, {"b", pages("b", 1)}, {"c", pages("c", 2)}}}}}});
    auto d = open("77");
    auto showPage = [&](int index) {
        d->seg_changeMoviesPage()->setSelectedSegmentIndex(index);
        d->changeMoviePage();
    };
    struct Step {
        int pageBefore;
        unsigned site;
        long page;
        const char* firstEpisode;
    };
    const Step steps[] = {
        {1, 2, 1, "c1-1"},  // c has a second page: it stays
        {-1, 1, 0, "b0-1"}, // b has one page only
        {-1, 0, 0, "a0-1"}, // back on a, still the first
        {2, 2, 0, "c0-1"},  // a's third page is past c's last
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.firstEpisode);
        if (step.pageBefore >= 0) showPage(step.pageBefore);
        d->menuItemDidClick(*d->siteMenu(), step.site);
        EXPECT_EQ(d->currentPageIndex(), step.page);
        if (d->segConstraint()->constant() > 0) {
            EXPECT_EQ(d->seg_changeMoviesPage()->selectedSegmentIndex(), step.page);
        }
        ASSERT_FALSE(gridTexts(*d).empty());
        EXPECT_EQ(gridTexts(*d).front(), step.firstEpisode);
    }
}

TEST_F(DetailScreenTest, LayoutOnANarrowScreen) {
    auto d = open("1002"); // a film: one column, one site page
    EXPECT_EQ(d->img_view_header()->frame().height(), 320);
    EXPECT_EQ(d->scroll_main()->frame().y(), -100);
    EXPECT_EQ(d->img_poster()->frame(), Rect(10, 110, 138, 200));
    // Under the status and navigation bars the content starts inset by their height: the poster
    // shows 10 points below them, not behind them.
    const double bars = d->topLayoutGuideLength();
    EXPECT_EQ(bars, 64);
    EXPECT_EQ(d->img_poster()->convertRect(d->img_poster()->bounds(), nullptr).y(), bars + 10);
    EXPECT_EQ(d->view_info()->frame().width(), 152);
    auto cell = d->cv_submovies()->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_DOUBLE_EQ(cell->frame().width(), 290);
    EXPECT_EQ(d->segConstraint()->constant(), 0);
    EXPECT_TRUE(d->view_update_sub()->hidden());
}

TEST_F(DetailScreenTest, FailuresShowTheirAlertAndHideTheContent) {
    struct Case {
        const char* name;
        std::string vid;
        std::optional<demo::Fault> fault;
        const char* title;
        const char* button;
    };
    const std::vector<Case> cases{
        {"deleted title", "999999", std::nullopt, "该资源因版权或其他原因已经删除", "知道了"},
        {"garbled reply", "2001", demo::Fault::on("detail.php", demo::Fault::Kind::NotBase64),
         "该资源因版权或其他原因已经删除", "知道了"},
        {"connection dropped", "2001", demo::Fault::on("detail.php", demo::Fault::Kind::Drop), "网络异常", "好"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op.clearFaults();
        if (c.fault) op.setFault(*c.fault);
        auto d = open(c.vid, false);
        ASSERT_TRUE(platform::MainLoop::runUntil([] { return !AlertView::visibleAlerts().empty(); }, 10));
        auto alert = onlyAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), c.button);
        EXPECT_TRUE(d->scroll_main()->hidden());
        EXPECT_FALSE(d->hud_mask() && d->hud_mask()->superview());
        EXPECT_TRUE(d->navigationItem().rightBarButtonItems().empty());
        alert->dismissWithClickedButtonIndex(0, false);
        nav().popViewControllerAnimated(false);
        settle();
    }
}

// Replies the demo operator does not give: one enciphered with another key (the client reports it
// as a success without a reply) and one whose rating prompt has a number for its title.
TEST_F(DetailScreenTest, ANilReplyIsANetworkFailureAndAPromptNeedsItsTexts) {
    support::LocalServer server;
    server.server().Get("/detail.php", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("id") == "1") {
            res.set_content(*NSString_DES::encryptUseDESWithkey(R"({"status":200,"data":{}})", "otherkey"),
                            "text/plain");
            return;
        }
        const json data{{"id", 2},
                        {"type", "movie"},
                        {"title", "片"},
                        {"comment_force", true},
                        {"comment_force_info", {{"title", 5}, {"cancel", "不"}, {"ok", "好"}}}};
        res.set_content(*NSString_DES::encryptUseDESWithkey(json{{"status", 200}, {"data", data}}.dump(),
                                                            platform::Settings::envelopeKey()),
                        "text/plain");
    });
    server.start();
    AppState::shared().setFrontend_base(server.url("/"));

    auto d = open("1", false);
    ASSERT_TRUE(platform::MainLoop::runUntil([] { return !AlertView::visibleAlerts().empty(); }, 10));
    ASSERT_TRUE(onlyAlert());
    EXPECT_EQ(onlyAlert()->title(), "网络异常");
    EXPECT_FALSE(d->hud_mask() && d->hud_mask()->superview());
    onlyAlert()->dismissWithClickedButtonIndex(0, false);
    nav().popViewControllerAnimated(false);
    settle();

    d = open("2");
    EXPECT_TRUE(d->commentInfo());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(DetailScreenTest, PlayDispatchByPlayMethod) {
    auto d = open("1003"); // a film on lanting (0), qingmu (0), feiyu (3), yunbo (3), wangye (2)
    auto siteIndex = [&](const std::string& key) {
        for (size_t i = 0; i < d->sites().size(); ++i)
            if (d->sites()[i]->site() == key) return static_cast<unsigned>(i);
        ADD_FAILURE() << "no site " << key;
        return 0u;
    };
    auto tapFirstEpisode = [&] {
        d->collectionViewDidSelectItemAtIndexPath(*d->cv_submovies(), {0, 0});
        settle(1);
    };
    struct Case {
        const char* site;
        bool player;
    };
    for (const Case& c : {Case{"lanting", true}, Case{"feiyu", true}}) {
        SCOPED_TRACE(c.site);
        d->menuItemDidClick(*d->siteMenu(), siteIndex(c.site));
        tapFirstEpisode();
        auto player = std::dynamic_pointer_cast<PlayerViewController>(nav().presentedViewController());
        ASSERT_TRUE(player);
        EXPECT_EQ(player->videoInfo(), d->videoInfo());
        EXPECT_EQ(player->siteInfo(), d->currentSite());
        EXPECT_EQ(player->videoPlay(), d->shownEpisodes()[0]);
        EXPECT_FALSE(player->isLocal());
        EXPECT_EQ(player->delegate().get(), static_cast<PlayerDelegate*>(d.get()));
        nav().dismissViewControllerAnimated(false);
        settle(1);
    }
    // Method 2 hands the page's address to the desktop; nothing changes on the screen.
    d->menuItemDidClick(*d->siteMenu(), siteIndex("wangye"));
    tapFirstEpisode();
    EXPECT_EQ(Application::sharedApplication().openedURLs(),
              std::vector<std::string>{d->shownEpisodes()[0]->vodurl().value_or("")});
    EXPECT_FALSE(nav().presentedViewController());
    EXPECT_EQ(nav().topViewController(), d.get());

    // Off Wi-Fi without leave, an episode tap is refused with the policy's alert.
    platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWWAN);
    setAllowOffWifi(false);
    d->menuItemDidClick(*d->siteMenu(), siteIndex("lanting"));
    d->btn_event_play();
    settle(1);
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "当前设置不允许非wifi环境下观看或下载视频，请更改设置");
    EXPECT_FALSE(nav().presentedViewController());
    alert->dismissWithClickedButtonIndex(0, false);
    // ... while the download button still opens the picker.
    d->btn_event_toDwonload();
    settle(1);
    auto picker = dynamic_cast<VideoDownloadViewController*>(nav().topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sites(), d->sites());
    EXPECT_EQ(picker->sitesTitle(), d->sitesTitle());
    EXPECT_EQ(picker->currentSite(), d->currentSite());
    EXPECT_EQ(picker->videoInfo(), d->videoInfo());
}

TEST_F(DetailScreenTest, WebPlayedEpisodeOpensTheWebScene) {
    auto d = open("4002"); // a show: wangye plays its episodes on the web scene
    unsigned web = 0;
    for (size_t i = 0; i < d->sites().size(); ++i)
        if (d->sites()[i]->site() == "wangye") web = static_cast<unsigned>(i);
    d->menuItemDidClick(*d->siteMenu(), web);
    d->collectionViewDidSelectItemAtIndexPath(*d->cv_submovies(), {0, 0});
    settle(1);
    EXPECT_TRUE(dynamic_cast<DetailWebViewController*>(nav().topViewController()));
    // A screen pushed over the detail does not end it.
    EXPECT_FALSE(d->isBackDisappear());
    EXPECT_TRUE(d->comm()->requestDelegate());
}

TEST_F(DetailScreenTest, HistoryTipAndThePlayButtonsEpisode) {
    const json r = reply(2002);
    auto addViewing = [](const std::string& site, const std::string& number, float playtime) {
        VideoHistory h;
        h.setM3u8Md5("md5-" + site + number);
        h.setVideoid(std::string("2002"));
        h.setSite(site);
        h.setNumber(number);
        h.setNumberTitle(number);
        h.setPlaytime(playtime);
        h.setViewTime(std::string("2026-12-12 10:00:00"));
        SqliteHandle::addHistory(h);
    };
    addViewing("lanting", "12", 754);
    PListHandle::cleanPlist("Favorite.plist", PListHandle::List);
    platform::UserDefaults::standard().setObject(DetailViewController::kRatedKey, json{{"2002", "1"}});
    auto d = open("2002");
    EXPECT_FALSE(d->view_history_tip()->hidden());
    EXPECT_EQ(d->lb_history_tip()->text(), "上次观看到 第12集 12分34秒");
    EXPECT_EQ(d->btn_play()->currentTitle(), "继续");
    // A text longer than the column: the bubble spans the column and holds its label.
    auto labelInsideBubble = [&] {
        const Rect label = d->lb_history_tip()->frame();
        const Rect bubble = d->view_history_tip()->bounds();
        EXPECT_TRUE(label.x() >= 0 && label.y() >= 0 && label.maxX() <= bubble.maxX() &&
                    label.maxY() <= bubble.maxY())
            << label.x() << "," << label.y() << " " << label.width() << "x" << label.height() << " in "
            << bubble.width() << "x" << bubble.height();
        EXPECT_GE(label.height(), d->lb_history_tip()->intrinsicContentSize().height);
        EXPECT_LE(d->view_history_tip()->frame().maxX(), d->view_info()->bounds().width());
        EXPECT_LE(d->view_history_tip()->frame().maxY() + 3, d->btn_play()->frame().y()); // its point too
        // The triangle hangs under the bubble's bottom edge, 30 points in, clear of the text and
        // above the play button.
        const Rect triangle = d->cornersLayer()->frame();
        EXPECT_GE(triangle.y(), bubble.maxY() - 0.01)
            << triangle.y() << " in a bubble " << bubble.height() << " high";
        EXPECT_GE(triangle.y(), label.maxY());
        EXPECT_NEAR(triangle.midX(), 30, 0.01);
        EXPECT_LE(d->view_history_tip()->frame().y() + triangle.maxY(), d->btn_play()->frame().y());
    };
    labelInsideBubble();
    d->btn_event_play();
    settle(1);
    auto player = std::dynamic_pointer_cast<PlayerViewController>(nav().presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->videoPlay()->number(), 12u);
    nav().dismissViewControllerAnimated(false);
    settle(1);

    // No viewing on another site: no tip, "播放"; the player's close report reads the history again.
    d->menuItemDidClick(*d->siteMenu(), 1);
    EXPECT_TRUE(d->view_history_tip()->hidden());
    EXPECT_EQ(d->btn_play()->currentTitle(), "播放");
    addViewing(*d->currentSite()->site(), "3", 0);
    d->playCompleted(nullptr, nullptr, nullptr);
    EXPECT_EQ(d->lb_history_tip()->text(), "上次观看到 第3集 观看完成");

    // A shorter text shows whole, in a bubble as large as the text.
    addViewing(*d->currentSite()->site(), "3", 32);
    d->playCompleted(nullptr, nullptr, nullptr);
    window->layoutIfNeeded();
    EXPECT_EQ(d->lb_history_tip()->text(), "上次观看到 第3集 32秒");
    labelInsideBubble();
    EXPECT_GE(d->lb_history_tip()->frame().width(), d->lb_history_tip()->intrinsicContentSize().width);
    EXPECT_LT(d->view_history_tip()->frame().width(), d->view_info()->bounds().width());
}

TEST_F(DetailScreenTest, ReminderWithAndWithoutAPushToken) {
    auto d = open("1002");
    auto stored = [] { return PListHandle::getAllValues(DetailViewController::kFavoriteFile, -1); };
    // Without a token: the file only.
    d->btn_event_favorite();
    settle(1);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]["videoId"], "1002");
    EXPECT_EQ(stored()[0]["title"], reply(1002)["title"]);
    EXPECT_TRUE(d->isCollected());
    EXPECT_EQ(d->btn_favorite2()->currentTitle(), "取消提醒");
    d->btn_event_favorite();
    settle(1);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(d->btn_favorite2()->currentTitle(), "+更新提醒");
    EXPECT_TRUE(op.requestsTo("add_fav_pelodrin.php").empty());

    // With a token: the post follows each toggle; an older entry of the title is replaced.
    PListHandle::addObjectToArrayValue(DetailViewController::kFavoriteFile, json{{"videoId", "1002"}, {"title", "旧"}});
    PListHandle::addObjectToArrayValue(DetailViewController::kFavoriteFile, json{{"videoId", "7"}});
    const std::string token = "<0a1b2c3d 4e5f6071>";
    AppState::shared().setAppToken(token);
    d->viewWillAppear(false); // re-reads the file
    EXPECT_TRUE(d->isCollected());
    // Quick taps: the operator hears every toggle, in the order of the taps, and ends up with the
    // state the user left.
    for (int i = 0; i < 5; ++i)
        d->btn_event_favorite(); // clears, sets, clears, sets, clears
    d->btn_event_favorite();     // and sets again
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return op.requestsTo("add_fav_pelodrin.php").size() == 6; }, 10));
    const auto posts = op.requestsTo("add_fav_pelodrin.php");
    std::vector<std::string> actions;
    for (const auto& post : posts)
        actions.push_back(post.form.at("a"));
    EXPECT_EQ(actions, (std::vector<std::string>{"remove", "add", "remove", "add", "remove", "add"}));
    for (const auto& post : posts) {
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.form.at("id"), "1002");
        EXPECT_EQ(post.form.at("dt"), NSString_DES::encryptUseDESWithkey(token, platform::Settings::envelopeKey()));
        EXPECT_EQ(post.form.at("v"), platform::Device::current().shortVersion());
        EXPECT_EQ(post.form.at("bid"), platform::Device::current().bundleIdentifier());
        EXPECT_EQ(post.form.at("app"), platform::Device::current().bundleIdentifier());
    }
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[0]["videoId"], "1002");
    EXPECT_NE(stored()[0]["title"], "旧");
    EXPECT_EQ(stored()[1]["videoId"], "7");
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return d->reminderPosts()->pending() == 0; }, 10));
    // The post's answer or failure leaves the screen as it is.
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_FALSE(d->navigationItem().rightBarButtonItems().empty());
}

TEST_F(DetailScreenTest, FavouriteTapBeforeTheDetailDoesNothing) {
    op.setFault(demo::Fault::on("detail.php", demo::Fault::Kind::Stall));
    AppState::shared().setAppToken("<01020304>");
    auto d = open("1002", false);
    d->btn_event_favorite();
    settle();
    EXPECT_TRUE(PListHandle::getAllValues(DetailViewController::kFavoriteFile, -1).empty());
    EXPECT_FALSE(d->isCollected());
    EXPECT_EQ(d->comm()->requestKey(), DetailViewController::kRequestKey);
    EXPECT_TRUE(op.requestsTo("add_fav_pelodrin.php").empty());
}

// Replies that do not give this title's id: the reminder stores nothing and posts nothing, however
// often either button is tapped, and the heart stays empty.
TEST_F(DetailScreenTest, ATitleWithoutItsIdKeepsNoReminder) {
    serveDetails({{"31", json::array({1, 2, 3})},
                  {"32", {{"type", "teleplay"}, {"title", "无号"}}},
                  {"33", {{"id", "34"}, {"title", "别家"}}},
                  {"35", {{"id", 35}, {"title", "数字号"}}}});
    AppState::shared().setAppToken("<01020304>");
    auto stored = [] { return PListHandle::getAllValues(DetailViewController::kFavoriteFile, -1); };
    for (const char* vid : {"31", "32", "33"}) {
        SCOPED_TRACE(vid);
        auto d = open(vid);
        for (int i = 0; i < 3; ++i)
            d->btn_favorite()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        d->btn_favorite2()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        settle();
        EXPECT_TRUE(stored().empty());
        EXPECT_FALSE(d->isCollected());
        EXPECT_EQ(d->btn_favorite2()->currentTitle(), "+更新提醒");
        nav().popViewControllerAnimated(false);
        settle();
    }
    // A numeric id is the title's own: its reminder works, and its post is the only one made.
    auto d = open("35");
    d->btn_favorite()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]["videoId"], "35");
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return d->reminderPosts()->pending() == 0; }, 10));
    const auto posts = op.requestsTo("add_fav_pelodrin.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].form.at("id"), "35");
    EXPECT_EQ(posts[0].form.at("a"), "add");
}

// The posts of the taps go out one at a time; leaving the screen while the first is slow to answer
// neither cancels it nor drops the others, and nothing is kept once the last has ended.
TEST_F(DetailScreenTest, ReminderPostsFinishInOrderAfterTheScreenHasGone) {
    demo::Fault slow = demo::Fault::on("add_fav_pelodrin.php", demo::Fault::Kind::Stall, 1);
    slow.seconds = 1;
    op.setFault(slow);
    AppState::shared().setAppToken("<0a0b0c0d>");
    auto d = open("1002");
    for (int i = 0; i < 3; ++i) // sets, clears, sets
        d->btn_favorite()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    std::weak_ptr<DetailViewController> screen = d;
    std::weak_ptr<DetailReminderPosts> posts = d->reminderPosts();
    d.reset();
    nav().popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(screen.expired());
    EXPECT_FALSE(posts.expired());
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return posts.expired(); }, 15));
    std::vector<std::string> actions;
    for (const auto& post : op.requestsTo("add_fav_pelodrin.php"))
        actions.push_back(post.form.at("a"));
    EXPECT_EQ(actions, (std::vector<std::string>{"add", "remove", "add"}));
    EXPECT_EQ(PListHandle::getAllValues(DetailViewController::kFavoriteFile, -1).size(), 1u);
}

// A title offered on no site still shows where it was last watched: the newest viewing on any site.
TEST_F(DetailScreenTest, WithoutASiteTheTipShowsTheNewestViewingOnAnySite) {
    const json r = reply(4016);
    ASSERT_TRUE(r["sites"].empty());
    const std::string vtype = r["type"];
    ASSERT_NE(vtype, "movie");
    auto addViewing = [](const std::string& site, const std::string& number, const char* when) {
        VideoHistory h;
        h.setM3u8Md5("md5-" + site + number);
        h.setVideoid(std::string("4016"));
        h.setSite(site);
        h.setNumber(number);
        h.setNumberTitle(number);
        h.setPlaytime(40);
        h.setViewTime(std::string(when));
        SqliteHandle::addHistory(h);
        return h;
    };
    addViewing("lanting", "2", "2026-12-12 09:00:00");
    const VideoHistory newest = addViewing("feiyu", "5", "2026-12-12 10:00:00");
    auto d = open("4016");
    EXPECT_TRUE(d->sites().empty());
    EXPECT_FALSE(d->view_history_tip()->hidden());
    EXPECT_EQ(d->lb_history_tip()->text(), DetailContent::historyTipText(vtype, newest));
    EXPECT_EQ(d->btn_play()->currentTitle(), "继续");
    d->btn_event_play(); // nothing to play
    settle();
    EXPECT_FALSE(nav().presentedViewController());
}

TEST_F(DetailScreenTest, RatingPromptAnswers) {
    // 1001 asks for the prompt. Accepting opens the store page and never asks again.
    auto d = open("1001");
    auto prompt = onlyAlert();
    ASSERT_TRUE(prompt);
    const json info = reply(1001)["comment_force_info"];
    EXPECT_EQ(prompt->title(), info["title"]);
    EXPECT_EQ(prompt->buttonTitleAtIndex(prompt->cancelButtonIndex()), info["cancel"]);
    prompt->clickButtonAtIndex(1);
    settle();
    EXPECT_EQ(Application::sharedApplication().openedURLs(),
              std::vector<std::string>{"itms-apps://store/WebObjects/MZStore.woa/wa/"
                                       "viewContentsUserReviews?type=Purple+Software&id=5270318846"});
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey(DetailViewController::kRatedKey), json({{"1001", "1"}}));
    nav().popViewControllerAnimated(false);
    settle();
    open("1001");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    nav().popViewControllerAnimated(false);
    settle();

    // 2002 also asks; declining closes the screen and stores nothing.
    auto second = open("2002");
    prompt = onlyAlert();
    ASSERT_TRUE(prompt);
    prompt->clickButtonAtIndex(prompt->cancelButtonIndex());
    settle(1);
    EXPECT_EQ(nav().topViewController(), root.get());
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey(DetailViewController::kRatedKey), json({{"1001", "1"}}));
}

// The screen's view tree may outlive the screen (held by an animation or a cell): its controls then
// reach nothing.
TEST_F(DetailScreenTest, ControlsThatOutliveTheScreenReachNothingWhenTapped) {
    platform::UserDefaults::standard().setObject(DetailViewController::kRatedKey, json{{"2001", "1"}});
    AppState::shared().setAppToken("<01020304>");
    auto d = open("2001");
    ASSERT_TRUE(d->siteMenu());
    auto tree = d->view().shared_from_this();
    const std::vector<std::shared_ptr<Control>> buttons{d->btn_favorite(), d->btn_favorite2(),
                                                        d->btn_source(), d->btn_play(), d->btn_download()};
    auto tabs = d->seg_control(), pages = d->seg_changeMoviesPage();
    auto grid = d->cv_submovies();
    std::weak_ptr<DetailViewController> weak = d;
    d.reset();
    nav().popViewControllerAnimated(false);
    settle(1);
    ASSERT_TRUE(weak.expired());

    window->addSubview(tree);
    window->layoutIfNeeded();
    for (const auto& button : buttons)
        button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    tabs->setSelectedSegmentIndex(1);
    tabs->sendActionsForControlEvents(ControlEvent::ValueChanged);
    pages->sendActionsForControlEvents(ControlEvent::ValueChanged);
    settle(1);
    EXPECT_TRUE(PListHandle::getAllValues(DetailViewController::kFavoriteFile, -1).empty());
    EXPECT_TRUE(op.requestsTo("add_fav_pelodrin.php").empty());
    EXPECT_EQ(nav().presentedViewController(), nullptr);
    EXPECT_EQ(nav().topViewController(), root.get());
    EXPECT_FALSE(grid->hidden());
    tree->removeFromSuperview();
}

TEST_F(DetailScreenTest, ALeftScreenIsFreedAndCancelsItsRequest) {
    // Loaded, with its site menu and a prompt up; and one still waiting for its answer.
    for (const char* vid : {"1001", "stalled"}) {
        SCOPED_TRACE(vid);
        const bool stalled = std::string(vid) == "stalled";
        if (stalled) op.setFault(demo::Fault::on("detail.php", demo::Fault::Kind::Stall));
        auto d = open(stalled ? "2001" : vid, !stalled);
        auto comm = d->comm();
        std::weak_ptr<DetailViewController> weak = d;
        d.reset();
        nav().popViewControllerAnimated(false);
        settle(1);
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        settle(1);
        EXPECT_TRUE(weak.expired());
        EXPECT_FALSE(comm->requestDelegate());
        EXPECT_TRUE(!comm->getRequest() || comm->getRequest()->isCancelled() || comm->getRequest()->isFinished());
    }
}

} // namespace
