// The download picker against the demo operator on loopback: what its grid offers for each site and
// definition, each download method from a tap to whole files on disk, the registry's answers, the
// page search's success and its give-up on the test clock, the Wi-Fi policy, and its lifetime.
#include "download/DemoSite.h"
#include "download/DownloadFixture.h"

#include "app/MainStoryboard.h"
#include "core/AppState.h"
#include "core/Base64.h"
#include "core/PageFetchSites.h"
#include "core/SiteInfo.h"
#include "core/SiteSubMovie.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "download/VideoDownloadViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "support/ManualClock.h"

#include <httplib.h>

// Reads the toast the screen shows now.
class BaseViewControllerTestPeer {
  public:
    // Reads the label only while the hud is still attached to a superview, so a hud that was built
    // and then taken away reads as no toast; answerOf depends on this empty string.
    static std::string toast(const BaseViewController& screen) {
        return screen.hud_ && screen.hud_->superview() ? screen.hud_->labelText() : "";
    }
};

namespace {

using namespace platform::ui;
using json = platform::Json;

// The picker is made directly and never shown, and directRecord is called on its own. The cases
// trace how it builds a record: with key "720" and title "3" it takes the 720 address and names
// the episode "第3集(高清)". A non-numeric title keeps its text, so "正片" with 1080 gives "正片(原画)".
// Without play_urls it falls back to the episode's own m3u8 and leaves the title bare.
TEST(PickerRecord, DirectAddTakesTheChosenDefinitionAndNamesTheEpisodeByIt) {
    const json urls{
        {"320", "http://h/320.m3u8"}, {"720", "http://h/720.m3u8"}, {"1080", "http://h/1080.m3u8"}};
    // One row of expectations per episode: its title and definition table, the key chosen on the
    // picker, and the address and name the record must carry.
    struct Case {
        const char* title;
        std::optional<json> playUrls;
        const char* key;
        const char* m3u8Url;
        const char* numberTitle;
    } cases[] = {
        {"3", urls, "720", "http://h/720.m3u8", "第3集(高清)"},
        {"正片", urls, "1080", "http://h/1080.m3u8", "正片(原画)"},
        {"3a", urls, "320", "http://h/320.m3u8", "3a(流畅)"},
        {"3", std::nullopt, "720", "http://h/own.m3u8", "3"}, // its site has definitions, it has none
    };
    auto picker = ViewController::make<VideoDownloadViewController>();
    auto info = std::make_shared<VideoInfo>();
    info->setVid("2003");
    info->setTitle("片名");
    info->setPoster("http://h/p.png");
    auto site = std::make_shared<SiteInfo>();
    site->setSite("lanting");
    picker->setVideoInfo(info);
    picker->setCurrentSite(site);
    // Set once for every case; each case only changes the chosen key and the episode it builds.
    picker->setCanChangeDefinition(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh episode each time, with the number always 3 and only the title varying. Record
        // number "3" therefore comes from setNumber, which the "3a" case shows.
        VideoPlay e;
        e.setTitle(c.title);
        e.setNumber(3);
        e.setM3u8("http://h/own.m3u8");
        e.setVodurl("http://h/page.html");
        e.setDownloadMethod(1);
        e.setPlay_urls(c.playUrls);
        picker->setCurrentDefinitionKey(c.key);
        auto r = picker->directRecord(e);
        EXPECT_EQ(r->m3u8Url(), c.m3u8Url);
        EXPECT_EQ(r->numberTitle(), c.numberTitle);
        EXPECT_EQ(r->number(), "3");
        EXPECT_EQ(r->videoid(), "2003");
        EXPECT_EQ(r->site(), "lanting");
        EXPECT_EQ(r->playUrl(), "http://h/page.html");
        EXPECT_FALSE(r->isMp4());
    }
}

// The detail screen's stand-in: it performs "toDownload" as the real one does.
class DetailStandIn : public BaseViewController {
  public:
    // Only the class name is overridden; everything else is BaseViewController's own.
    std::string className() const override { return "DetailViewController"; }
};

// The sites of a detail answer, as the detail screen builds them.
std::vector<std::shared_ptr<SiteInfo>> sitesOf(const json& d, const std::vector<std::string>& keys) {
    // Builds one SiteInfo per key, in the order the keys are given, so the caller decides both
    // which sites are offered and in what order.
    std::vector<std::shared_ptr<SiteInfo>> sites;
    for (const auto& key : keys) {
        auto s = std::make_shared<SiteInfo>();
        s->setSite(key);
        // Falls back to the key itself when the answer has no title for it.
        s->setTitle(d["sitetotitle"].value(key, key));
        if (d["sitejs"].contains(key)) s->setExcute_js(d["sitejs"][key].get<std::string>());
        if (d["siteua"].contains(key)) {
            const std::string ua = d["siteua"][key];
            s->setExcute_ua(ua);
            // Redirect is on only for a non-empty UA whose first character is in the listed set. A
            // UA starting with 'Y' gives true, one starting with 'a' gives false, and an empty one
            // gives false.
            s->setRedirect(!ua.empty() && std::string("YyTt123456789").find(ua[0]) != std::string::npos);
        }
        s->setSiteSubMovies(SiteSubMovie::arrayWithList(d["submovies"][key]));
        sites.push_back(s);
    }
    return sites;
}

class Picker : public DownloadTest {
  protected:
    void SetUp() override {
        DownloadTest::SetUp();
        // Searching a page needs a web view, so without a display every test stops here before the
        // operator starts.
        ASSERT_TRUE(platform::web::WebView::ensureToolkit()) << "the page search needs a display (xvfb-run)";
        op = startDemoSite(site.path());
        std::string backend = op->backendBase();
        // backendBase ends in '/', as the URLs built from it below show, so the last character is
        // dropped to give the resolver host without it.
        platform::Settings::setResolverHost(backend.substr(0, backend.size() - 1));
        AppState::shared().setApp_black_list(std::nullopt);
        registerMainStoryboard();
        window->setRootViewController(NavigationController::create(detail));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // The window lets go of the screens first and any alert left open is dismissed. The settings
    // are then reset before the base teardown. The operator stops last, so nothing is still
    // talking to it while the screens go.
    void TearDown() override {
        window->setRootViewController(nullptr);
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        platform::Settings::reset();
        DownloadTest::TearDown();
        if (op) op->stop(); // absent when the set-up stopped early
    }

    // Opens the picker for a title over the detail stand-in, offering the given sites in order.
    std::shared_ptr<VideoDownloadViewController> open(int titleId, const std::vector<std::string>& keys) {
        // Looks the title up in the operator's catalogue and passes its detail answer on
        // unchanged.
        return open(json(*op->catalogue().detail(std::to_string(titleId), op->addresses())), keys);
    }
    // The same for a detail answer the test has changed.
    std::shared_ptr<VideoDownloadViewController> open(json detailAnswer,
                                                      const std::vector<std::string>& keys) {
        // Kept so a test can compare stored values, such as the poster, with the answer the picker
        // was given.
        answer = std::move(detailAnswer);
        DownloadHandover h;
        h.videoInfo = VideoInfo::initWithDic(answer);
        h.sites = sitesOf(answer, keys);
        h.currentSite = h.sites.empty() ? nullptr : h.sites.back(); // the picker starts on the first
        for (const auto& s : h.sites)
            h.sitesTitle.push_back(s->title().value_or(""));
        // The picker appears only after a settle; EXPECT rather than ASSERT is used because this
        // helper returns a value, and callers ASSERT on the result.
        detail->performSegueWithIdentifier("toDownload", h);
        settle();
        auto* top = detail->navigationController()->topViewController();
        auto picker =
            top ? std::dynamic_pointer_cast<VideoDownloadViewController>(top->shared_from_this()) : nullptr;
        EXPECT_TRUE(picker);
        return picker;
    }
    // Moves the test clock first so timers due within that span fire while the main loop drains.
    // Layout afterwards gives cells their frames before anything reads them.
    void settle(double seconds = 0.5) {
        clock.advance(seconds);
        platform::MainLoop::drain();
        window->layoutIfNeeded();
    }
    // The item is scrolled to the top first, so that a later item, such as one of the 26 episodes
    // far down the list, is laid out and has a cell to return.
    std::shared_ptr<CollectionViewCell> cell(VideoDownloadViewController& p, int item) {
        p.cv_submovies()->scrollToItemAtIndexPath(IndexPath::forItem(item, 0),
                                                  CollectionViewScrollPosition::Top, false);
        window->layoutIfNeeded();
        return p.cv_submovies()->cellForItemAtIndexPath(IndexPath::forItem(item, 0));
    }
    void tapItem(VideoDownloadViewController& p, int item) {
        auto c = cell(p, item);
        ASSERT_TRUE(c) << item;
        tapView(*c);
    }
    // Null when the item has no cell.
    std::shared_ptr<Label> label(VideoDownloadViewController& p, int item) {
        auto c = cell(p, item);
        return c ? std::dynamic_pointer_cast<Label>(
                       c->viewWithTag(VideoDownloadViewController::kCellLabelTag))
                 : nullptr;
    }
    // Both the label colour (68,68,68) and the cell background (237,239,237) must match; a greyed
    // episode shows 229,229,229 text instead.
    bool enabledLook(VideoDownloadViewController& p, int item) {
        return label(p, item)->textColor() == Color::rgb255(68, 68, 68) &&
               cell(p, item)->backgroundColor() == Color::rgb255(237, 239, 237);
    }
    // Waits for the slide both after opening and after the row is tapped, so the menu has finished
    // closing before the next tap or check.
    void choose(const std::shared_ptr<MultipleItemMenu>& menu, Button& opener, int row) {
        tapView(opener);
        settle(MultipleItemMenu::kSlideDuration);
        ASSERT_TRUE(menu->superview());
        tapView(*menu->tb_items()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        settle(MultipleItemMenu::kSlideDuration);
    }
    // Waits for the registry's answer (or the failed search) to reach the screen as a toast.
    std::string answerOf(VideoDownloadViewController& p, double seconds = 20) {
        std::string text;
        runUntil(
            [&] {
                text = BaseViewControllerTestPeer::toast(p);
                return !text.empty() && !p.hud_mask();
            },
            seconds);
        return text;
    }
    // Finder ticks on the test clock until the screen hears back.
    int ticksUntilAnswered(VideoDownloadViewController& p, int most, double settleSeconds) {
        for (int i = 1; i <= most; ++i) {
            clock.advance(1.0);
            runUntil([&] { return !p.hud_mask(); }, settleSeconds);
            if (!p.hud_mask()) return i;
        }
        return -1;
    }
    // The key is the MD5 of title id, site key and episode number, all as text and in that order.
    // No row means the episode was never added.
    std::shared_ptr<VideoCached> row(const std::string& siteKey, int titleId, int number) {
        return SqliteHandle::selectCachedByM3u8Md5(
            CommonFunction::m3u8MD5(std::to_string(titleId), siteKey, std::to_string(number)));
    }
    // The bytes the operator serves at an address.
    std::string served(const std::string& url) {
        const size_t path = url.find('/', url.find("://") + 3);
        httplib::Client client(url.substr(0, path));
        auto res = client.Get(url.substr(path));
        return res && res->status == 200 ? res->body : "<" + url + " not served>";
    }
    // Every file of a finished episode is on disk as the operator serves it.
    void expectWholeOnDisk(const VideoCached& v) {
        // An MP4 is one file named after the episode key. A stream must have exactly three
        // segments, each stored under the MD5 of its address, and a playlist that ends with
        // ENDLIST.
        const std::string dir = folder(v);
        if (v.isMp4()) {
            EXPECT_EQ(digest(dir + "/" + key(v) + ".mp4"), MD5::MD5Hash(served(*v.m3u8Url())));
            return;
        }
        auto segments = SqliteHandle::tsByM3u8Md5(key(v));
        ASSERT_EQ(segments.size(), 3u);
        for (const auto& s : segments)
            EXPECT_EQ(digest(dir + "/" + MD5::MD5Hash(s.url) + ".ts"), MD5::MD5Hash(served(s.url))) << s.url;
        EXPECT_NE(playlist(v).find("#EXT-X-ENDLIST"), std::string::npos);
    }

    // Only settle, ticksUntilAnswered and the tests move this clock, so timed steps such as the
    // page search's retries happen only when a test says so.
    support::ManualClock clock;
    support::TempDir site{"picker-site"};
    // Stays null if SetUp stopped before starting the operator, which TearDown checks.
    std::unique_ptr<DemoOperator> op;
    json answer;
    std::shared_ptr<DetailStandIn> detail = ViewController::make<DetailStandIn>();
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
};

// The cell checks derive from the 320 width: w = (320-45-30)/4 = 61.25. Item 1 therefore sits at x
// = 15+61.25+15 = 91.25, and item 4 starts the second row at y = 8+38+12 = 58.
TEST_F(Picker, GridOffersTheSitesEpisodesGreyedByDefinition) {
    auto p = open(2003, {"zhilian", "queqing", "duanpian"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->currentSite()->site(), "zhilian");
    EXPECT_EQ(p->btn_source()->currentTitle(), "直链站");
    EXPECT_TRUE(p->btn_source()->currentImage());
    // A site without definitions: no definition button, every episode as it stands.
    EXPECT_TRUE(p->btn_definition()->hidden());
    EXPECT_EQ(p->definitionMenu(), nullptr);
    ASSERT_EQ(p->subMovies().size(), 26u);
    EXPECT_EQ(label(*p, 0)->text(), "1");
    EXPECT_TRUE(enabledLook(*p, 2));
    // Four columns on a teleplay.
    const double w = (320 - 45 - 30) / 4.0;
    EXPECT_EQ(cell(*p, 1)->frame(), Rect(15 + w + 15, 8, w, 38));
    EXPECT_EQ(cell(*p, 4)->frame().y(), 8 + 38 + 12);

    // A site with definitions starts on 高清: episodes 3, 6, ... lack it.
    choose(p->siteMenu(), *p->btn_source(), 1);
    EXPECT_EQ(p->btn_source()->currentTitle(), "缺清站");
    EXPECT_FALSE(p->btn_definition()->hidden());
    EXPECT_EQ(p->btn_definition()->currentTitle(), "高清");
    EXPECT_EQ(p->currentDefinitionKey(), "720");
    EXPECT_TRUE(enabledLook(*p, 1));
    EXPECT_FALSE(enabledLook(*p, 2));
    EXPECT_EQ(label(*p, 2)->textColor(), Color::rgb255(229, 229, 229));

    // 流畅: episodes 2, 5, ... lack it instead, and a tap on them does nothing.
    choose(p->definitionMenu(), *p->btn_definition(), 0);
    EXPECT_EQ(p->currentDefinitionKey(), "320");
    EXPECT_EQ(p->btn_definition()->currentTitle(), "流畅");
    EXPECT_FALSE(enabledLook(*p, 1));
    EXPECT_TRUE(enabledLook(*p, 2));
    // Item 1 is episode 2, greyed under 流畅: no hud appears and no row is stored for number 2.
    tapItem(*p, 1);
    EXPECT_EQ(p->hud_mask(), nullptr);
    EXPECT_EQ(row("queqing", 2003, 2), nullptr);

    // Back to a site without definitions and on to one with them: the definition starts over.
    choose(p->siteMenu(), *p->btn_source(), 0);
    EXPECT_TRUE(p->btn_definition()->hidden());
    choose(p->siteMenu(), *p->btn_source(), 1);
    EXPECT_EQ(p->btn_definition()->currentTitle(), "高清");

    // Download method 2 without the MP4 permission: drawn enabled, a tap adds nothing.
    choose(p->siteMenu(), *p->btn_source(), 2);
    EXPECT_TRUE(p->btn_definition()->hidden());
    EXPECT_TRUE(enabledLook(*p, 0));
    tapItem(*p, 0);
    EXPECT_EQ(p->hud_mask(), nullptr);
    EXPECT_EQ(row("duanpian", 2003, 1), nullptr);
}

// With one column the cell takes 320 less 15 on each side, 290 wide, and its label sits 10 in with
// width 270. With one site there is no menu, so tapping the source button leaves the collection
// view as the top subview.
TEST_F(Picker, FilmListsOneWideColumnAndOneSiteHasNoMenu) {
    auto p = open(1003, {"qingmu"});
    ASSERT_TRUE(p);
    EXPECT_EQ(cell(*p, 0)->frame(), Rect(15, 8, 290, 38));
    EXPECT_EQ(label(*p, 0)->frame(), Rect(10, 0, 270, 38));
    EXPECT_EQ(label(*p, 0)->text(), "正片");
    EXPECT_EQ(p->siteMenu(), nullptr);
    EXPECT_EQ(p->btn_source()->currentImage(), nullptr);
    tapView(*p->btn_source());
    settle();
    EXPECT_EQ(p->view().subviews().back()->className(), "CollectionView"); // nothing came up
}

// No keys means a null current site and an empty grid; the source button has no title and opens
// nothing.
TEST_F(Picker, TitleWithoutSitesShowsNothingToPick) {
    auto p = open(4016, {});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->currentSite(), nullptr);
    EXPECT_TRUE(p->subMovies().empty());
    EXPECT_EQ(p->cv_submovies()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(p->btn_source()->currentTitle(), "");
    tapView(*p->btn_source());
    settle();
    EXPECT_EQ(p->siteMenu(), nullptr);
}

// Each way of adding an episode, from the tap to the finished files on disk.
TEST_F(Picker, EveryDownloadMethodEndsWholeOnDisk) {
    // Episode 2 of title 2003 is served under this folder; the cases below build their expected
    // addresses from it.
    const std::string ep = op->backendBase() + "media/hls/ep/2003002/";
    struct Case {
        const char* site;
        int item; // episode 2
        const char* numberTitle;
        std::string m3u8Url;
        bool mp4;
        bool searches; // the stream address is searched on the episode's page
    } cases[] = {
        {"lanting", 1, "第2集(高清)", ep + "720/index.m3u8", false, false},
        {"zhilian", 1, "2", ep + "master.m3u8", false, false},
        {"qingmu", 1, "2", op->backendBase() + "media/mp4/2003002.mp4", true, false},
        {"feiyu", 1, "2", ep + "720/index.m3u8", false, true},
        {"yunbo", 1, "2",
         op->resolverAddress() + "?o=" + Base64::encode(ep + "720/index.m3u8") +
             "&sid=2003002&v=" + platform::Device::current().shortVersion(),
         false, true},
        {"piaoyun", 1, "2", ep + "720/index.m3u8", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        // Cleared each time, so the wait at the end sees this case's download finish and not the
        // one before.
        done.clear();
        auto p = open(2003, {c.site});
        ASSERT_TRUE(p);
        tapItem(*p, c.item);
        ASSERT_TRUE(p->hud_mask());
        EXPECT_EQ(p->hud_mask()->labelText(), "启动下载中");
        if (c.searches) {
            // The search loads the page's HTML itself exactly for the sites that PageFetchSites
            // lists.
            EXPECT_EQ(p->parser()->loadHtml(), PageFetchSites::contains(c.site));
            // Up to 31 one-second ticks, each with two seconds of real time to finish.
            EXPECT_GT(ticksUntilAnswered(*p, 31, 2.0), 0);
        }
        EXPECT_EQ(answerOf(*p), "已经添加到下载队列，请在“本地”中查看");
        auto stored = row(c.site, 2003, 2);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->m3u8Url(), c.m3u8Url);
        EXPECT_EQ(stored->numberTitle(), c.numberTitle);
        EXPECT_EQ(stored->videoTitle(), op->catalogue().find(2003)->title);
        EXPECT_EQ(stored->poster(), answer["poster"]);
        EXPECT_EQ(stored->isMp4(), c.mp4);
        ASSERT_TRUE(runUntil([&] { return !done.empty(); }, 30));
        // The row is read again after completion, so the check uses the stored state of the
        // finished download.
        expectWholeOnDisk(*row(c.site, 2003, 2));
        detail->navigationController()->popViewControllerAnimated(false);
        settle();
    }
}

// The site's episodes are listed by number across all its pages, whatever order the pages and
// their episodes come in; episodes with the same number keep the answer's order.
TEST_F(Picker, EpisodesAreSortedByNumberAcrossPages) {
    json d = *op->catalogue().detail("2003", op->addresses());
    const json model = d["submovies"]["zhilian"][0]["submovies"][0];
    // Each listed episode copies a real one and overwrites only its number and title, so the sort
    // sees nothing but these fields.
    auto page = [&](std::vector<std::pair<int, const char*>> episodes) {
        json list = json::array();
        for (const auto& [number, title] : episodes) {
            json e = model;
            e["number"] = number;
            e["title"] = title;
            list.push_back(e);
        }
        return json{{"min", 0}, {"max", 0}, {"submovies", list}};
    };
    d["submovies"]["zhilian"] =
        json::array({page({{21, "21"}, {3, "3"}, {10, "10a"}}), page({{2, "2"}, {10, "10b"}, {1, "1"}}),
                     page({{100, "100"}, {9, "9"}})});
    auto p = open(d, {"zhilian"});
    ASSERT_TRUE(p);
    std::vector<std::string> shown;
    for (int i = 0; i < p->cv_submovies()->numberOfItemsInSection(0); ++i)
        shown.push_back(label(*p, i)->text());
    // 10a (first page) precedes 10b (second page), showing that equal numbers keep the answer's
    // order rather than being sorted by title.
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3", "9", "10a", "10b", "21", "100"}));
}

// An episode whose number is no whole number would name the folder of another episode (every such
// number reads as 0, a fraction as its whole part): it is refused with the download failure and
// leaves nothing behind, while an episode with a number of its own, given as text, is added.
TEST_F(Picker, EpisodeWithoutAWholeNumberIsRefused) {
    json d = *op->catalogue().detail("2003", op->addresses());
    json& episodes = d["submovies"]["zhilian"][0]["submovies"];
    // The first six episodes of page one get these titles and numbers; a null entry means the
    // number key is removed altogether.
    const std::pair<const char*, json> odd[] = {{"甲", "abc"},   {"乙", -1},   {"丙", 1.5},
                                                {"丁", nullptr}, {"戊", "+3"}, {"己", " 60 "}};
    for (size_t i = 0; i < std::size(odd); ++i) {
        episodes[i]["title"] = odd[i].first;
        if (odd[i].second.is_null())
            episodes[i].erase("number");
        else
            episodes[i]["number"] = odd[i].second;
    }
    auto p = open(d, {"zhilian"});
    ASSERT_TRUE(p);
    auto itemTitled = [&](const std::string& title) {
        for (int i = 0; i < p->cv_submovies()->numberOfItemsInSection(0); ++i)
            if (label(*p, i)->text() == title) return i;
        return -1;
    };
    for (const char* title : {"甲", "乙", "丙", "丁", "戊"}) {
        SCOPED_TRACE(title);
        tapItem(*p, itemTitled(title));
        EXPECT_EQ(answerOf(*p), VideoDownloadViewController::kFailedText);
        // answerOf returns on any toast, so the previous one must be gone before the next tap.
        settle(2.5); // the toast goes
    }
    // These are the numbers the refused episodes would have read as: 0 for text or a missing
    // number, 1 for 1.5, 3 for "+3".
    for (int number : {0, 1, 3})
        EXPECT_EQ(row("zhilian", 2003, number), nullptr) << number;
    EXPECT_FALSE(std::filesystem::exists(DownloadControl::videoDocFilePathforSite("zhilian", "2003", "0")));

    tapItem(*p, itemTitled("己"));
    EXPECT_EQ(answerOf(*p), "已经添加到下载队列，请在“本地”中查看");
    auto stored = row("zhilian", 2003, 60);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->number(), "60");
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }, 30));
}

TEST_F(Picker, SecondTapOnTheSameEpisodeIsToldItIsUnderWayThenDone) {
    auto p = open(2003, {"lanting"});
    ASSERT_TRUE(p);
    tapItem(*p, 0);
    EXPECT_EQ(answerOf(*p), "已经添加到下载队列，请在“本地”中查看");
    // Tapped again before the download has finished.
    tapItem(*p, 0);
    EXPECT_EQ(answerOf(*p), "这个资源正在下载中。。。");
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }, 30));
    tapItem(*p, 0);
    EXPECT_EQ(answerOf(*p), "这个资源已下载完成");
    // The three segments remain after the extra taps.
    EXPECT_EQ(SqliteHandle::tsByM3u8Md5(key(*row("lanting", 2003, 1))).size(), 3u);
}

TEST_F(Picker, PageThatNeverYieldsGivesUpAfterThirtyOneEvaluations) {
    auto p = open(2001, {"kongzhan"});
    ASSERT_TRUE(p);
    tapItem(*p, 0);
    ASSERT_TRUE(p->hud_mask());
    // The clock ticks only after the page has loaded, so every one of them counts as an
    // evaluation.
    ASSERT_TRUE(runUntil([&] { return !p->parser()->webview()->isLoading(); }, 60));
    for (int i = 0; i < 31; ++i) {
        clock.advance(1.0);
        platform::MainLoop::drain();
    }
    // After 31 one-second ticks the search has evaluated 31 times and still holds the hud; only
    // the 32nd second gives up.
    EXPECT_EQ(p->parser()->fetchCount(), 31);
    EXPECT_TRUE(p->hud_mask());
    clock.advance(1.0);
    EXPECT_EQ(answerOf(*p, 5), "下载失败，请重新尝试或切换来源站点");
    EXPECT_EQ(row("kongzhan", 2001, 1), nullptr);
    // The failed search leaves nothing queued in the download control.
    EXPECT_TRUE(control().downloadVideos().empty());
}

TEST_F(Picker, OffWifiWithoutPermissionOnlyAlerts) {
    // Mobile data is forced here; the loop covers a direct site ("lanting") and a searching one
    // ("feiyu").
    platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWWAN);
    auto p = open(2003, {"lanting", "feiyu"});
    ASSERT_TRUE(p);
    for (int siteRow : {0, 1}) {
        if (siteRow) choose(p->siteMenu(), *p->btn_source(), siteRow);
        tapItem(*p, 0);
        auto alerts = AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "提示");
        EXPECT_EQ(alerts[0]->message(), "当前设置不允许非wifi环境下观看或下载视频，请更改设置");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "知道了");
        EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
        EXPECT_EQ(p->hud_mask(), nullptr);
        // No parser is created, so the policy stops the tap before any search begins.
        EXPECT_EQ(p->parser(), nullptr);
        // Dismissing the alert lets the next pass find exactly one new alert.
        alerts[0]->clickButtonAtIndex(0);
    }
    EXPECT_EQ(row("lanting", 2003, 1), nullptr);
}

TEST_F(Picker, LeavingFreesTheScreenWithItsMenusAndSearch) {
    {
        SCOPED_TRACE("both menus used");
        auto p = open(2003, {"lanting", "feiyu"});
        ASSERT_TRUE(p);
        // Both menus are created before leaving, so their references are part of what must be
        // freed.
        choose(p->definitionMenu(), *p->btn_definition(), 2);
        choose(p->siteMenu(), *p->btn_source(), 0);
        ASSERT_TRUE(p->siteMenu() && p->definitionMenu());
        std::weak_ptr<VideoDownloadViewController> weak = p;
        p.reset();
        detail->navigationController()->popViewControllerAnimated(false);
        // Two seconds of test clock let pending timers and animations run before checking that
        // nothing still holds the screen.
        settle(2);
        EXPECT_TRUE(weak.expired());
    }
    {
        SCOPED_TRACE("in the middle of a page search");
        auto p = open(2001, {"kongzhan", "lanting"});
        ASSERT_TRUE(p);
        tapItem(*p, 0);
        ASSERT_TRUE(p->parser() && p->parser()->webview());
        std::weak_ptr<VideoDownloadViewController> weak = p;
        // Watched separately, because a search in progress also owns a web view that must not keep
        // its finder alive.
        std::weak_ptr<M3u8Parser> finder = p->parser();
        p.reset();
        detail->navigationController()->popViewControllerAnimated(false);
        settle(2);
        EXPECT_TRUE(weak.expired());
        EXPECT_TRUE(finder.expired());
    }
}

} // namespace
