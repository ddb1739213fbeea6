// The local library as a person uses it, on the real program against the demo operator: three
// paused episodes of a series, opened from the navigation bar's download button; start all with
// one download at a time; the program killed mid-download and started again; start all again;
// every episode finished with each segment byte-identical to what the operator serves; a finished
// episode played offline through the local playback server.
#include "core/CommonFunction.h"
#include "core/MD5.h"
#include "core/VideoHistory.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "demo-operator/DemoOperator.h"
#include "download/DownloadControl.h"
#include "download/VideoDownloader.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

using support::AppDriver;
using support::ViewNode;

namespace {

constexpr const char* kTitle = "测试剧集";
constexpr const char* kOtherTitle = "另一部剧";

class LocalLibraryJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        auto o = DemoOperator::Options::withSharedMedia(opDir.path());
        op = std::make_unique<DemoOperator>(o);
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    // The program's folder, with three episodes set up and paused, as the download picker and a
    // restart leave them; one download at a time.
    void prepareLibrary() {
        ASSERT_TRUE(platform::Paths::setDataDir(appDir.path() + "/app"));
        SqliteHandle::initDatabaseAt(SqliteHandle::dataFilePath());
        PListHandle::cleanPlist("Downloadnums.plist", PListHandle::List);
        PListHandle::addObjectToArrayValue("Downloadnums.plist", 0);
        PListHandle::cleanPlist("Wifi3GConfig.plist", PListHandle::List);
        PListHandle::addObjectToArrayValue("Wifi3GConfig.plist", false);
        platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWiFi);
        int reports = 0;
        struct Count : AddDownloadDelegate {
            int* n;
            explicit Count(int* n) : n(n) {}
            void addDownloadFinished(VideoDownloader*, const std::optional<DownloadError>&) override { ++*n; }
        };
        auto count = std::make_shared<Count>(&reports);

        // Another title's episode, paused with two of its three segments stored.
        op->setFault(demo::Fault::on("2002001/720/seg002", demo::Fault::Kind::Stall));
        auto other = std::make_shared<VideoCached>();
        other->setVideoid("2002");
        other->setVideoTitle(kOtherTitle);
        other->setSite("lanting");
        other->setNumber("1");
        other->setNumberTitle("1");
        other->setM3u8Url(op->backendBase() + "media/hls/ep/2002001/720/index.m3u8");
        DownloadControl::sharedInstance().addDownload(other, count);
        ASSERT_TRUE(platform::MainLoop::runUntil(
            [&] { return reports == 1 && SqliteHandle::tsCountByStatus("1", "2002", "lanting", "1") == 2; }, 30));
        DownloadControl::sharedInstance().cancelAllDownloads();
        platform::MainLoop::drain();
        reports = 0;

        op->setFault(demo::Fault::on("/seg", demo::Fault::Kind::Stall)); // nothing finishes here
        for (int n = 1; n <= 3; ++n) {
            auto v = std::make_shared<VideoCached>();
            v->setVideoid("2001");
            v->setVideoTitle(kTitle);
            v->setSite("lanting");
            v->setNumber(std::to_string(n));
            v->setNumberTitle(std::to_string(n));
            v->setM3u8Url(playlistUrl(n));
            DownloadControl::sharedInstance().addDownload(v, count);
        }
        ASSERT_TRUE(platform::MainLoop::runUntil([&] { return reports == 3; }, 30));
        DownloadControl::sharedInstance().cancelAllDownloads();
        platform::MainLoop::drain();
        op->clearFaults();
    }

    std::string playlistUrl(int n) const {
        return op->backendBase() + "media/hls/ep/2001" + std::string(n < 10 ? "00" : "0") + std::to_string(n) +
               "/720/index.m3u8";
    }
    std::string segmentUrl(int n, int k) const {
        const std::string list = playlistUrl(n);
        return list.substr(0, list.rfind('/') + 1) + "seg00" + std::to_string(k) + ".ts";
    }

    AppDriver::Options options() {
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        o.dataDir = appDir.path();
        return o;
    }

    static bool tapImage(AppDriver& app, const std::string& image) {
        const ViewNode tree = app.dump();
        const ViewNode* node = tree.find([&](const ViewNode& n) { return n.image && *n.image == image; });
        return node && app.tapAt(node->midX(), node->midY());
    }
    static int count(const ViewNode& tree, const std::string& text) {
        return static_cast<int>(tree.findAll([&](const ViewNode& n) { return n.text && *n.text == text; }).size());
    }

    // From the home page to the title's unfinished episodes.
    void openEpisodes(AppDriver& app, const std::string& titleState) {
        ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return !t.allOfClass("VideoCellSubItem").empty(); }))
            << app.lastError();
        ASSERT_TRUE(tapImage(app, "icon_download")) << app.lastError();
        ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText(titleState + " (共3个视频)"); }))
            << app.output();
        EXPECT_EQ(app.screen(), "LocalViewController");
        ASSERT_TRUE(app.tapText(kTitle)) << app.lastError();
        ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("第3集"); })) << app.lastError();
        EXPECT_EQ(app.screen(), "LocalSubViewController");
    }

    std::string fetch(const std::string& url) {
        const auto slash = url.find('/', 7);
        httplib::Client client(url.substr(0, slash));
        auto res = client.Get(url.substr(slash));
        return res && res->status == 200 ? res->body : std::string("<failed>");
    }
    // Looks while the player is up, without waiting for the program to fall idle (it plays): whether
    // the player came on screen, and the local playlist the local playback server gave meanwhile.
    std::pair<bool, std::string> watchPlayer(AppDriver& app, const std::string& playlist) {
        bool shown = false;
        std::string served;
        for (int i = 0; i < 100 && (!shown || served.rfind("#EXTM3U", 0) != 0); ++i) {
            shown = shown || app.screen() == "PlayerViewController";
            if (shown) served = fetch(playlist);
            if (served.rfind("#EXTM3U", 0) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {shown, served};
    }

    static std::string fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return in ? s.str() : std::string("<no file>");
    }

    support::TempDir opDir{"tavex-op"};
    support::TempDir appDir{"tavex-local-journey"};
    std::unique_ptr<DemoOperator> op;
};

TEST_F(LocalLibraryJourney, StartAllKillRestartFinishAndPlayOffline) {
    ASSERT_TRUE(op->mediaReady());
    prepareLibrary();
    if (HasFatalFailure()) return;

    {
        AppDriver app(options());
        ASSERT_TRUE(app.start()) << app.lastError();
        openEpisodes(app, "已暂停下载");
        if (HasFatalFailure()) return;
        ViewNode tree = app.dump();
        EXPECT_EQ(count(tree, "暂停下载"), 3);

        // Slow media: one episode runs, the other two wait; then the program dies mid-download.
        op->setFault(demo::Fault::on("/seg", demo::Fault::Kind::Throttle));
        ASSERT_TRUE(app.tapText("全部开始下载")) << app.lastError();
        ASSERT_TRUE(app.waitFor([](const ViewNode& t) {
            return count(t, "正在下载") == 1 && count(t, "等待下载") == 2 && t.withText("全部停止下载");
        })) << app.lastError();
        ::kill(app.pid(), SIGKILL);
    }

    op->clearFaults();
    AppDriver app(options());
    ASSERT_TRUE(app.start()) << app.lastError();
    openEpisodes(app, "已暂停下载");
    if (HasFatalFailure()) return;
    EXPECT_EQ(count(app.dump(), "暂停下载"), 3);
    ASSERT_TRUE(app.tapText("全部开始下载")) << app.lastError();
    // Each finish takes its row away; the list ends empty, still on screen.
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) {
        return !t.withText("第1集") && !t.withText("第2集") && !t.withText("第3集") && t.withText("全部停止下载");
    }, 60)) << app.output();
    EXPECT_EQ(app.screen(), "LocalSubViewController");

    for (int n = 1; n <= 3; ++n)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE("episode " + std::to_string(n) + " segment " + std::to_string(k));
            const std::string folder = DownloadControl::videoDocFilePathforSite("lanting", "2001", std::to_string(n));
            const std::string stored = fileBytes(folder + "/" + MD5::MD5Hash(segmentUrl(n, k)) + ".ts");
            const std::string served = fetch(segmentUrl(n, k));
            EXPECT_EQ(stored.size(), served.size());
            EXPECT_TRUE(stored == served);
        }

    // Offline: the finished list, the title, its first episode; the player plays it from the local
    // playback server on loopback.
    ASSERT_TRUE(app.back()) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) {
        return app.screen() == "LocalViewController" && t.withClass("SegmentedControl");
    })) << app.lastError();
    {
        // The list switch draws its own titles: "已完成" is its right half.
        const ViewNode tree = app.dump();
        const ViewNode* lists = tree.withClass("SegmentedControl");
        ASSERT_TRUE(lists && app.tapAt(lists->x + lists->width * 0.75, lists->midY())) << app.lastError();
    }
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("共3个视频"); })) << app.output();
    ASSERT_TRUE(app.tapText(kTitle)) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("第1集"); })) << app.lastError();
    ASSERT_TRUE(app.tapText("第1集")) << app.lastError();
    // The clip lasts 6 seconds and the player closes at its end (a film has no next episode), so
    // look while it plays, without waiting for the program to fall idle.
    auto [playerShown, served] = watchPlayer(app, "http://127.0.0.1:12345/lanting/2001/1/playlist.m3u8");
    EXPECT_TRUE(playerShown) << app.output();
    EXPECT_EQ(served.rfind("#EXTM3U", 0), 0u) << served;
    EXPECT_NE(served.find("#EXT-X-ENDLIST"), std::string::npos);
    // Played to its end: the player closes by itself and the viewing history holds the local episode.
    ASSERT_TRUE(app.waitFor([&](const ViewNode&) { return app.screen() == "LocalSubViewController"; }, 30))
        << app.output();
    const auto record = SqliteHandle::queryHistory(CommonFunction::m3u8MD5(std::string("2001"), std::string("lanting"),
                                                                           std::string("1")),
                                                   std::nullopt, std::nullopt);
    ASSERT_TRUE(record) << app.output();
    EXPECT_TRUE(record->isLocal());

    // Offline while unfinished: the other title's episode from the "正在下载" list, through its menu.
    ASSERT_TRUE(app.back()) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) {
        return app.screen() == "LocalViewController" && t.withClass("SegmentedControl");
    })) << app.lastError();
    {
        const ViewNode tree = app.dump();
        const ViewNode* lists = tree.withClass("SegmentedControl");
        ASSERT_TRUE(lists && app.tapAt(lists->x + lists->width * 0.25, lists->midY())) << app.lastError();
    }
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("已暂停下载 (共1个视频)"); })) << app.output();
    ASSERT_TRUE(app.tapText(kOtherTitle)) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("第1集") && t.withText("暂停下载"); }))
        << app.lastError();
    ASSERT_TRUE(app.tapText("第1集")) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("播放并下载"); })) << app.lastError();
    ASSERT_TRUE(app.tapText("播放")) << app.lastError();
    std::tie(playerShown, served) = watchPlayer(app, "http://127.0.0.1:12345/lanting/2002/1/playlist.m3u8");
    EXPECT_TRUE(playerShown) << app.output();
    EXPECT_EQ(served.rfind("#EXTM3U", 0), 0u) << served;
    EXPECT_EQ(served.find("#EXT-X-ENDLIST"), std::string::npos) << served; // still downloading
}

} // namespace
