// The local library and a title's episode downloads screen over real downloads from a local
// server: lists and states, the badge and promotion, start and stop all, the row menu, moving an
// episode to the finished list, deletion, and the screens freed after they leave.
#include "download/DownloadFixture.h"

#include "app/MainStoryboard.h"
#include "core/VideoFolder.h"
#include "core/VideoHistory.h"
#include "download/LocalSubViewController.h"
#include "download/LocalViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {

// Stands in for the player: records what "toPlay" handed over.
class PlayRecorder : public BaseViewController, public HandoverReceiver<PlayHandover> {
  public:
    std::string className() const override { return "PlayRecorder"; }
    void receiveHandover(const PlayHandover& h) override {
        last() = h;
        ++count();
    }
    static PlayHandover& last() {
        static PlayHandover h;
        return h;
    }
    static int& count() {
        static int n = 0;
        return n;
    }
};

class LocalLibrary : public DownloadTest {
  protected:
    void SetUp() override {
        DownloadTest::SetUp();
        registerMainStoryboard();
        Storyboard::registerScene("Main", "PlayerViewController", [] { return ViewController::make<PlayRecorder>(); });
        PlayRecorder::count() = 0;
    }
    void TearDown() override {
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        window->setRootViewController(nullptr);
        nav.reset();
        server.release();
        DownloadTest::TearDown();
        registerPlayerScene();
    }

    // An episode of `videoid` whose only segment is held by the server until release().
    std::shared_ptr<VideoCached> heldEpisode(const std::string& videoid, const std::string& number,
                                             const std::string& title = "片名") {
        const std::string dir = "/v" + videoid + "-" + number;
        auto bodies = server.putEpisode(dir, 1, 400, std::stoi(number) + 7);
        server.put(dir + "/seg0.ts", ServedFile{bodies[0], 200, true, 0, true});
        auto v = video(server.url(dir + "/index.m3u8"), number, false, videoid);
        v->setVideoTitle(title);
        EXPECT_EQ(add(v), std::nullopt);
        return v;
    }
    std::shared_ptr<VideoCached> finishedEpisode(const std::string& videoid, const std::string& number) {
        const std::string dir = "/f" + videoid + "-" + number;
        server.putEpisode(dir, 2, 300, std::stoi(number) + 3);
        auto v = video(server.url(dir + "/index.m3u8"), number, false, videoid);
        EXPECT_EQ(add(v), std::nullopt);
        EXPECT_TRUE(runUntil([&] { return !registered(*v) && SqliteHandle::completedByVideo(*v->videoid(), *v->site(), *v->number()); }));
        return v;
    }

    std::shared_ptr<LocalViewController> showLibrary() {
        auto screen = ViewController::make<LocalViewController>();
        nav = NavigationController::create(screen);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        platform::MainLoop::drain();
        return screen;
    }
    std::shared_ptr<LocalSubViewController> showEpisodes(const std::string& videoid, bool completed) {
        auto folder = std::make_shared<VideoFolder>();
        folder->setVideoId(videoid);
        folder->setVideoTitle("片名");
        auto screen = ViewController::make<LocalSubViewController>();
        screen->receiveHandover(LocalSubHandover{folder, completed});
        if (!nav) {
            nav = NavigationController::create(screen);
            window->setRootViewController(nav);
            window->makeKeyAndVisible();
        } else {
            nav->pushViewController(screen, false);
        }
        window->layoutIfNeeded();
        platform::MainLoop::drain();
        return screen;
    }
    static std::string subtitle(LocalViewController& s, int row) {
        auto cell = std::dynamic_pointer_cast<LocalFolderCell>(s.tb_local()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        return cell ? cell->lb_sub_title()->text() : "<no cell>";
    }
    static std::string status(LocalSubViewController& s, int row) {
        auto cell = std::dynamic_pointer_cast<LocalDownloadingCell>(s.tb_data()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        return cell ? cell->lb_status()->text() : "<no cell>";
    }
    static void selectList(LocalViewController& s, int index) {
        s.seg_control()->setSelectedSegmentIndex(index);
        s.event_change_list(*s.seg_control());
    }

    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<NavigationController> nav;
};

TEST_F(LocalLibrary, ListsTitlesWithTheirStateAndCountPerList) {
    setLimitIndex(0); // one at a time
    finishedEpisode("702", "1");
    finishedEpisode("701", "3");
    auto a0 = heldEpisode("701", "1");
    auto a1 = heldEpisode("701", "2");

    auto library = showLibrary();
    ASSERT_EQ(library->downloadVideos().size(), 1u);
    EXPECT_EQ(subtitle(*library, 0), "正在下载 (共2个视频)");
    auto cell = std::dynamic_pointer_cast<LocalFolderCell>(library->tb_local()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
    ASSERT_EQ(cell->lb_sub_title()->colorRuns().size(), 1u);
    EXPECT_EQ(cell->lb_sub_title()->colorRuns()[0].length, 4u); // the status, in characters
    EXPECT_EQ(cell->lb_sub_title()->colorRuns()[0].color, Color::rgb255(33, 188, 34));

    // Only the waiting episode left registered: the title waits; nothing registered: paused.
    control().cancelDownload(key(*a0));
    selectList(*library, 0);
    EXPECT_EQ(subtitle(*library, 0), "等待下载 (共2个视频)");
    control().cancelAllDownloads();
    selectList(*library, 0);
    EXPECT_EQ(subtitle(*library, 0), "已暂停下载 (共2个视频)");

    selectList(*library, 1);
    ASSERT_EQ(library->downloadVideos().size(), 2u);
    for (int row : {0, 1}) EXPECT_EQ(subtitle(*library, row), "共1个视频");
    EXPECT_TRUE(library->lb_mem()->text().starts_with("下载占用")) << library->lb_mem()->text();
    (void)a1;
}

TEST_F(LocalLibrary, AFinishRaisesTheBadgeAndPromotesOneWaitingEpisode) {
    setLimitIndex(0);
    auto first = heldEpisode("711", "1");
    auto second = heldEpisode("712", "1");
    auto third = heldEpisode("712", "2");
    auto library = showLibrary();
    ASSERT_TRUE(control().downloadVideos().at(key(*second))->isWaiting());

    selectList(*library, 1);
    server.release(); // the first finishes; nobody watches it, so it is announced
    ASSERT_TRUE(runUntil([&] { return library->btn_badge()->titleForState(0) == "1"; }));
    EXPECT_FALSE(library->btn_badge()->hidden());
    EXPECT_FALSE(registered(*first));
    ASSERT_TRUE(registered(*second));
    EXPECT_FALSE(control().downloadVideos().at(key(*second))->isWaiting());
    EXPECT_TRUE(control().downloadVideos().at(key(*third))->isWaiting());
    EXPECT_EQ(library->downloadVideos().size(), 1u); // the finished list, re-read

    selectList(*library, 0);
    selectList(*library, 1);
    EXPECT_TRUE(library->btn_badge()->hidden());
    EXPECT_EQ(library->btn_badge()->titleForState(0), "0");
}

// Finishes that happened while no library was shown promoted nothing; showing the library fills
// the free places up to the limit.
TEST_F(LocalLibrary, AppearingStartsWaitingEpisodesWhilePlacesAreFree) {
    setLimitIndex(1); // three at a time
    std::vector<std::shared_ptr<VideoCached>> eps;
    for (int i = 1; i <= 5; ++i) eps.push_back(heldEpisode("721", std::to_string(i)));
    ASSERT_EQ(control().activeCount(), 3);
    control().cancelDownload(key(*eps[0]));
    control().cancelDownload(key(*eps[1]));
    ASSERT_EQ(control().activeCount(), 1);

    showLibrary();
    EXPECT_EQ(control().activeCount(), 3);
    EXPECT_EQ(control().nextDownloader(), nullptr);
}

TEST_F(LocalLibrary, DeletingATitleInOneListKeepsItsEpisodesOfTheOther) {
    auto running = heldEpisode("731", "1");
    auto done = finishedEpisode("731", "2");
    for (const auto& v : {running, done}) {
        VideoHistory h;
        h.setM3u8Md5(key(*v));
        h.setVideoid(v->videoid());
        h.setSite(v->site());
        h.setNumber(v->number());
        h.setPlaytime(10);
        SqliteHandle::addHistory(h);
    }
    auto library = showLibrary();
    ASSERT_EQ(library->downloadVideos().size(), 1u);
    library->tableViewCommitEditingStyle(*library->tb_local(), TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));

    EXPECT_TRUE(library->downloadVideos().empty());
    EXPECT_FALSE(registered(*running));
    EXPECT_FALSE(std::filesystem::exists(folder(*running)));
    EXPECT_TRUE(std::filesystem::exists(folder(*done)));
    selectList(*library, 1);
    ASSERT_EQ(library->downloadVideos().size(), 1u);
    EXPECT_EQ(library->downloadVideos()[0]->subCount(), 1);
    const auto history = SqliteHandle::historyList();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->m3u8Md5(), key(*done));
}

} // namespace
