// The local library and a title's episode downloads screen over real downloads from a local
// server: lists and states, the badge and promotion, start and stop all, the row menu, moving an
// episode to the finished list, deletion, and the screens freed after they leave.
#include "download/DownloadFixture.h"

#include "app/MainStoryboard.h"
#include "core/VideoFolder.h"
#include "core/SiteInfo.h"
#include "core/VideoHistory.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "download/LocalSubViewController.h"
#include "download/LocalViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

#include <functional>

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

    // Only the waiting episode left registered: the title waits; nothing registered (the network
    // lost): paused. The shown list follows the registry by itself.
    control().cancelDownload(key(*a0));
    platform::MainLoop::drain();
    EXPECT_EQ(subtitle(*library, 0), "等待下载 (共2个视频)");
    control().cancelAllDownloads();
    platform::MainLoop::drain();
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
    library->changeTableState();
    EXPECT_EQ(library->btn_edit()->titleForState(0), "完成");
    EXPECT_TRUE(library->tb_local()->isEditing());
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

// Deleting a row of a title's episodes: its download stops and its folder, rows and viewing history
// go; the other rows and their history stay, the footer counts what is left and the freed place
// goes to a waiting episode.
TEST_F(LocalLibrary, DeletingAnEpisodeRowRemovesItsDownloadFilesHistoryAndCount) {
    setLimitIndex(0); // one at a time
    std::vector<std::shared_ptr<VideoCached>> eps;
    for (int i = 1; i <= 3; ++i)
        eps.push_back(heldEpisode("761", std::to_string(i)));
    for (const auto& v : {eps[0], eps[1]}) {
        VideoHistory h;
        h.setM3u8Md5(key(*v));
        h.setVideoid(v->videoid());
        h.setSite(v->site());
        h.setNumber(v->number());
        h.setPlaytime(10);
        SqliteHandle::addHistory(h);
    }
    ASSERT_FALSE(control().downloadVideos().at(key(*eps[0]))->isWaiting());
    auto screen = showEpisodes("761", false);
    ASSERT_EQ(screen->downloadVideos().size(), 3u);
    EXPECT_EQ(screen->lb_mem()->text().rfind("共3个视频", 0), 0u) << screen->lb_mem()->text();

    screen->changeTableState();
    screen->tableViewCommitEditingStyle(*screen->tb_data(), TableViewCellEditingStyle::Delete,
                                        IndexPath::forRow(0, 0));

    ASSERT_EQ(screen->downloadVideos().size(), 2u);
    EXPECT_EQ(screen->downloadVideos()[0]->number(), "2");
    EXPECT_EQ(screen->tb_data()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(screen->lb_mem()->text().rfind("共2个视频", 0), 0u) << screen->lb_mem()->text();
    EXPECT_FALSE(registered(*eps[0]));
    EXPECT_FALSE(std::filesystem::exists(folder(*eps[0])));
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*eps[0])), nullptr);
    EXPECT_TRUE(SqliteHandle::tsByM3u8Md5(key(*eps[0])).empty());
    const auto history = SqliteHandle::historyList();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->m3u8Md5(), key(*eps[1]));
    for (const auto& v : {eps[1], eps[2]})
        EXPECT_TRUE(std::filesystem::exists(folder(*v))) << *v->number();
    // The freed place: one of the two waiting episodes now runs.
    EXPECT_EQ(control().activeCount(), 1);
    EXPECT_TRUE(registered(*eps[1]) && registered(*eps[2]));
}

TEST_F(LocalLibrary, StartAllRunsOneAndQueuesTheRestStopAllLeavesNoneRegistered) {
    setLimitIndex(0);
    std::vector<std::shared_ptr<VideoCached>> eps;
    for (int i = 1; i <= 3; ++i) eps.push_back(heldEpisode("741", std::to_string(i)));
    control().cancelAllDownloads();
    auto screen = showEpisodes("741", false);
    ASSERT_EQ(screen->downloadVideos().size(), 3u);
    EXPECT_EQ(screen->btn_ctrl()->titleForState(0), "全部开始下载");
    EXPECT_EQ(status(*screen, 0), "暂停下载");
    EXPECT_TRUE(screen->lb_speed()->hidden());

    screen->btn_event_ctrl();
    EXPECT_EQ(control().activeCount(), 1);
    EXPECT_EQ(status(*screen, 0), "正在下载");
    EXPECT_EQ(status(*screen, 1), "等待下载");
    EXPECT_EQ(status(*screen, 2), "等待下载");
    EXPECT_EQ(screen->btn_ctrl()->titleForState(0), "全部停止下载");
    EXPECT_FALSE(screen->lb_speed()->hidden());
    // The running episode reports to this screen.
    EXPECT_EQ(control().downloadVideos().at(key(*eps[0]))->delegate().get(),
              static_cast<DownloadingDelegate*>(screen.get()));

    screen->btn_event_ctrl();
    EXPECT_TRUE(control().downloadVideos().empty());
    for (int row : {0, 1, 2}) EXPECT_EQ(status(*screen, row), "暂停下载");
    EXPECT_EQ(screen->btn_ctrl()->titleForState(0), "全部开始下载");
}

// Whenever the registry lets running episodes go on its own (the network lost or the mobile-data
// setting turned off stop them all; a failed segment stops one that another screen watches), the
// rows and the heading show them paused, with no speed.
TEST_F(LocalLibrary, RowsAndHeadingShowPausedWhenTheRegistryStopsEpisodes) {
    enum class Stop { All, FailedSegment };
    for (auto [stop, name] :
         {std::pair{Stop::All, "all stopped"}, std::pair{Stop::FailedSegment, "failed segment"}}) {
        SCOPED_TRACE(name);
        const std::string videoid = stop == Stop::All ? "751" : "752";
        std::vector<std::shared_ptr<VideoCached>> eps{heldEpisode(videoid, "1")};
        if (stop == Stop::All) {
            eps.push_back(heldEpisode(videoid, "2"));
        } else {
            // Its only segment is cut halfway once the server lets it go.
            const std::string dir = "/cut" + videoid;
            auto bodies = server.putEpisode(dir, 1, 400, 9);
            ServedFile cut{bodies[0], 200, true, 0, true};
            cut.dropHalfway = true;
            server.put(dir + "/seg0.ts", cut);
            eps.push_back(video(server.url(dir + "/index.m3u8"), "2", false, videoid));
            ASSERT_EQ(add(eps[1]), std::nullopt);
        }
        auto screen = showEpisodes(videoid, false);
        ASSERT_EQ(screen->downloadVideos().size(), 2u);
        for (int row : {0, 1})
            EXPECT_EQ(status(*screen, row), "正在下载");
        EXPECT_EQ(screen->btn_ctrl()->titleForState(0), "全部停止下载");
        EXPECT_FALSE(screen->lb_speed()->hidden());

        if (stop == Stop::All) {
            control().cancelAllDownloads();
        } else {
            // The first episode finishes (its row goes), the second one's segment is cut.
            control().downloadVideos().at(key(*eps[1]))->setDelegate(std::make_shared<Watcher>());
            // Both answers are held before they are let go.
            ASSERT_TRUE(runUntil([&] {
                return server.count("/v" + videoid + "-1/seg0.ts") == 1 &&
                       server.count("/cut" + videoid + "/seg0.ts") == 1;
            }));
            server.release();
            ASSERT_TRUE(
                runUntil([&] { return !registered(*eps[1]) && screen->downloadVideos().size() == 1; }));
        }
        platform::MainLoop::drain();
        const int rows = stop == Stop::All ? 2 : 1;
        ASSERT_EQ(screen->tb_data()->numberOfRowsInSection(0), rows);
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(status(*screen, row), "暂停下载") << row;
        EXPECT_EQ(screen->btn_ctrl()->titleForState(0), "全部开始下载");
        EXPECT_TRUE(screen->lb_speed()->hidden());
        window->setRootViewController(nullptr);
        nav.reset();
        control().cancelAllDownloads();
        server.release();
        platform::MainLoop::drain();
    }
}

TEST_F(LocalLibrary, StartingOffWifiWithoutPermissionShowsOneAlertPerRowAndChangesNothing) {
    heldEpisode("742", "1");
    heldEpisode("742", "2");
    control().cancelAllDownloads();
    platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWWAN);
    auto screen = showEpisodes("742", false);
    screen->btn_event_ctrl();
    EXPECT_TRUE(control().downloadVideos().empty());
    ASSERT_EQ(AlertView::visibleAlerts().size(), 2u);
    EXPECT_EQ(AlertView::visibleAlerts()[0]->message(), LocalSubViewController::kPolicyMessage);
}

// The list is re-read every progress report while the menu is up: the answer acts on the episode
// the menu was shown for, never on whatever row now has its index.
TEST_F(LocalLibrary, MenuAnswerActsOnTheEpisodeItWasShownForOrOnNothing) {
    heldEpisode("743", "1");
    auto second = heldEpisode("743", "2");
    control().cancelAllDownloads();
    auto screen = showEpisodes("743", false);
    screen->showActionSheet(IndexPath::forRow(0, 0));
    auto sheet = screen->actionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "继续下载");
    // The menu shows its title above the entries.
    window->layoutIfNeeded();
    std::function<const Label*(const View&)> titleIn = [&](const View& v) -> const Label* {
        if (auto* label = dynamic_cast<const Label*>(&v); label && label->text() == "请选择操作")
            return label;
        for (const auto& child : v.subviews())
            if (auto* found = titleIn(*child)) return found;
        return nullptr;
    };
    const Label* title = titleIn(*sheet);
    ASSERT_TRUE(title);
    const Rect titleArea = title->convertRect(title->bounds(), nullptr);
    const Rect firstEntry = sheet->buttonAtIndex(0)->convertRect(sheet->buttonAtIndex(0)->bounds(), nullptr);
    EXPECT_GT(titleArea.height(), 0);
    EXPECT_LE(titleArea.maxY(), firstEntry.y());
    EXPECT_GE(titleArea.y(), sheet->bounds().height() - sheet->subviews().back()->frame().height() - 0.01);

    // The first episode goes away (deleted elsewhere); row 0 is now the second episode.
    control().removeVideoBySite("siteA", "743", "1");
    screen->downloadData();
    sheet->clickButtonAtIndex(1);
    EXPECT_FALSE(registered(*second));

    // Shown for the second episode: "继续下载" starts exactly that one.
    screen->showActionSheet(IndexPath::forRow(0, 0));
    screen->actionSheet()->clickButtonAtIndex(1);
    EXPECT_TRUE(registered(*second));
}

TEST_F(LocalLibrary, EpisodeWithAFailedSegmentMovesToTheFinishedListOnConfirmation) {
    const std::string dir = "/m744";
    server.putEpisode(dir, 3, 500, 44);
    server.put(dir + "/seg2.ts", ServedFile{"", 404});
    auto v = video(server.url(dir + "/index.m3u8"), "1", false, "744");
    ASSERT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return rows(*v, "1") == 2; }));
    auto screen = showEpisodes("744", false);
    ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
    screen->downloadData();
    ASSERT_EQ(screen->downloadVideos().size(), 1u);

    screen->showActionSheet(IndexPath::forRow(0, 0));
    auto sheet = screen->actionSheet();
    const long move = sheet->numberOfButtons() - 1;
    EXPECT_EQ(sheet->buttonTitleAtIndex(move), "移至已完成");
    EXPECT_EQ(sheet->destructiveButtonIndex(), move);
    sheet->clickButtonAtIndex(move);
    auto alert = screen->moveAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "确认移动");
    alert->clickButtonAtIndex(1); // "移动"

    EXPECT_TRUE(screen->downloadVideos().empty());
    EXPECT_TRUE(SqliteHandle::completedByVideo(*v->videoid(), *v->site(), *v->number()));
    EXPECT_NE(playlist(*v).find("#EXT-X-ENDLIST"), std::string::npos);
}

TEST_F(LocalLibrary, AWatchedFinishRemovesItsRowAndIsNotAnnounced) {
    const std::string dir = "/w745";
    auto bodies = server.putEpisode(dir, 2, 500, 45);
    server.put(dir + "/seg1.ts", ServedFile{bodies[1], 200, true, 0, true});
    auto v = video(server.url(dir + "/index.m3u8"), "1", false, "745");
    ASSERT_EQ(add(v), std::nullopt);
    control().cancelDownload(key(*heldEpisode("745", "2"))); // a paused second row
    auto screen = showEpisodes("745", false);
    ASSERT_EQ(screen->downloadVideos().size(), 2u);
    server.release();
    ASSERT_TRUE(runUntil([&] { return screen->downloadVideos().size() == 1; }));
    platform::MainLoop::drain();
    EXPECT_TRUE(done.empty()); // this screen took the finish: no "download_done"
    EXPECT_EQ(screen->tb_data()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(*screen->downloadVideos()[0]->number(), "2");
}

// An episode another screen watches finishes and leaves the list: the next report of a running
// episode, arriving before the registry's stop notification, shows the list as it is now, one row
// per episode, never a row showing the episode below it; and so does the stop notification after it.
TEST_F(LocalLibrary, AFinishWatchedElsewhereLeavesOneRowPerEpisode) {
    setLimitIndex(0); // one at a time: the other two wait, and ask for nothing before the release
    const std::string dir = "/u749";
    auto bodies = server.putEpisode(dir, 1, 4000, 49);
    server.put(dir + "/seg0.ts", ServedFile{bodies[0], 200, true, 0, true});
    auto first = video(server.url(dir + "/index.m3u8"), "5", false, "749");
    ASSERT_EQ(add(first), std::nullopt);
    auto elsewhere = std::make_shared<Watcher>();
    elsewhere->handlesFinish = false;
    control().downloadVideos().at(key(*first))->setDelegate(elsewhere);
    auto second = heldEpisode("749", "6");
    heldEpisode("749", "7");
    auto screen = showEpisodes("749", false);
    ASSERT_EQ(screen->tb_data()->numberOfRowsInSection(0), 3);
    ASSERT_TRUE(runUntil([&] { return server.count(dir + "/seg0.ts") == 1; }));
    server.release(); // the first finishes

    // The finish has been announced; the registry's stop notification waits for the next turn, so
    // the screen still lists the finished episode.
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    ASSERT_EQ(screen->downloadVideos().size(), 3u);
    auto expectOneRowPerEpisode = [&] {
        std::vector<std::string> titles;
        for (const auto& c : screen->tb_data()->visibleCells())
            titles.push_back(std::dynamic_pointer_cast<LocalDownloadingCell>(c)->lb_title()->text());
        EXPECT_EQ(titles, (std::vector<std::string>{"第6集", "第7集"}));
        EXPECT_EQ(screen->tb_data()->numberOfRowsInSection(0), 2);
        int shown = 0;
        for (const auto& v : screen->tb_data()->subviews())
            shown += std::dynamic_pointer_cast<LocalDownloadingCell>(v) != nullptr;
        EXPECT_EQ(shown, 2);
    };
    {
        SCOPED_TRACE("a progress report first");
        screen->downloadDidReceiveBytes(*control().downloadVideos().at(key(*second)), 100);
        expectOneRowPerEpisode();
    }
    {
        SCOPED_TRACE("then the stop notification");
        platform::MainLoop::drain();
        expectOneRowPerEpisode();
    }
}

TEST_F(LocalLibrary, AnMp4DropReportedToTheScreenPausesItsRow) {
    const std::string body = EpisodeServer::randomBytes(400000, 46);
    ServedFile slow{body};
    slow.chunkDelayMs = 200;
    server.put("/d748.mp4", slow);
    auto v = video(server.url("/d748.mp4"), "1", true, "748");
    ASSERT_EQ(add(v), std::nullopt);
    control().cancelDownload(key(*v));
    ServedFile dropping{body};
    dropping.dropHalfway = true;
    server.put("/d748.mp4", dropping);

    auto screen = showEpisodes("748", false);
    ASSERT_EQ(screen->downloadVideos().size(), 1u);
    screen->videoDownloadCtrl(0, false); // the resume runs and reports to this screen
    testing::internal::CaptureStdout();
    const bool dropped = runUntil([&] { return !registered(*v); });
    platform::MainLoop::drain();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dropped);
    EXPECT_NE(out.find("下载失败======片名"), std::string::npos) << out;
    EXPECT_EQ(status(*screen, 0), "暂停下载");
    EXPECT_EQ(screen->btn_ctrl()->titleForState(0), "全部开始下载");
}

TEST_F(LocalLibrary, PlayingHandsTheLocalEpisodeToThePlayer) {
    auto finished = finishedEpisode("746", "3");
    auto screen = showEpisodes("746", true);
    ASSERT_EQ(screen->downloadVideos().size(), 1u);
    EXPECT_FALSE(screen->view_ctrl()); // no control bar on the finished list
    screen->tableViewDidSelectRowAtIndexPath(*screen->tb_data(), IndexPath::forRow(0, 0));
    platform::MainLoop::drain();
    ASSERT_EQ(PlayRecorder::count(), 1);
    const auto& h = PlayRecorder::last();
    EXPECT_TRUE(h.isLocal);
    EXPECT_TRUE(h.localCompleted);
    EXPECT_EQ(h.videoInfo->vid(), "746");
    EXPECT_EQ(h.siteInfo->site(), "siteA");
    EXPECT_EQ(h.videoPlay->number(), 3u);
    EXPECT_EQ(h.videoPlay->title(), "第3集");
}

TEST_F(LocalLibrary, SpeedShownForTheAverageRate) {
    const std::vector<std::pair<std::uint64_t, std::optional<std::int32_t>>> cases{
        {0, std::nullopt}, {1000, std::nullopt}, {5000, 6}, {20480, 26}, {51200, 62}, {102400, 111}};
    for (const auto& [rate, shown] : cases) EXPECT_EQ(LocalSubViewController::shownSpeed(rate), shown) << rate;
}

TEST_F(LocalLibrary, ScreensThatLeaveAreFreedAndReleaseTheirDownloads) {
    auto v = heldEpisode("747", "1");
    std::weak_ptr<LocalViewController> weakLibrary;
    std::weak_ptr<LocalSubViewController> weakEpisodes;
    {
        auto library = showLibrary();
        weakLibrary = library;
        auto episodes = showEpisodes("747", false);
        weakEpisodes = episodes;
        EXPECT_TRUE(control().downloadVideos().at(key(*v))->delegate());
        episodes->showActionSheet(IndexPath::forRow(0, 0));
    }
    nav->popViewControllerAnimated(false);
    window->setRootViewController(nullptr);
    nav.reset();
    platform::MainLoop::drain();
    EXPECT_TRUE(weakEpisodes.expired());
    EXPECT_TRUE(weakLibrary.expired());
    EXPECT_FALSE(control().downloadVideos().at(key(*v))->delegate());
    // A finish now is announced, and nothing that left hears of it.
    server.release();
    EXPECT_TRUE(runUntil([&] { return !done.empty(); }));
}

} // namespace
