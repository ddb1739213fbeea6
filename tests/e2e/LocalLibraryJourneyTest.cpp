// The local library as a person uses it, on the real program against the demo operator: three
// paused episodes of a series, opened from the navigation bar's download button; start all with
// one download at a time; the program killed mid-download and started again; start all again;
// every episode finished with each segment byte-identical to what the operator serves.
#include "core/MD5.h"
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

using support::AppDriver;
using support::ViewNode;

namespace {

// All three episodes are filed under this title, and the library row is later found and tapped by
// it.
constexpr const char* kTitle = "测试剧集";

class LocalLibraryJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        auto o = DemoOperator::Options::onFreePorts(opDir.path());
        o.mediaDir = DemoOperator::Options::sharedMediaDir();
        // The operator builds its media into the shared folder. The test checks mediaReady before
        // it relies on that media.
        o.makeMedia = true;
        op = std::make_unique<DemoOperator>(o);
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    // The program's folder, with three episodes set up and paused, as the download picker and a
    // restart leave them; one download at a time.
    void prepareLibrary() {
        // The test process writes the library into appDir/app. options() later gives the program
        // appDir, so both sides work on the same files.
        ASSERT_TRUE(platform::Paths::setDataDir(appDir.path() + "/app"));
        SqliteHandle::initDatabaseAt(SqliteHandle::dataFilePath());
        // Each plist is emptied and then given a single value, so the program starts from a known
        // setting rather than one left over from an earlier run.
        PListHandle::cleanPlist("Downloadnums.plist", PListHandle::List);
        PListHandle::addObjectToArrayValue("Downloadnums.plist", 0);
        PListHandle::cleanPlist("Wifi3GConfig.plist", PListHandle::List);
        PListHandle::addObjectToArrayValue("Wifi3GConfig.plist", false);
        // The network status is forced so that starting downloads here does not depend on the host
        // machine's real connection.
        platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWiFi);
        op->setFault(demo::Fault::on("/seg", demo::Fault::Kind::Stall)); // nothing finishes here
        int reports = 0;
        // The delegate counts every finish report, with or without an error. The setup only needs
        // to know that all three adds have been handled.
        struct Count : AddDownloadDelegate {
            int* n;
            explicit Count(int* n) : n(n) {}
            void addDownloadFinished(VideoDownloader*, const std::optional<DownloadError>&) override { ++*n; }
        };
        auto count = std::make_shared<Count>(&reports);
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
        // The main loop runs until three reports have arrived, with 30 as the limit passed to
        // runUntil.
        ASSERT_TRUE(platform::MainLoop::runUntil([&] { return reports == 3; }, 30));
        // Cancelling and then draining runs any queued callbacks before the stall fault is lifted.
        // The three episodes are therefore left paused, with none finished.
        DownloadControl::sharedInstance().cancelAllDownloads();
        platform::MainLoop::drain();
        op->clearFaults();
    }

    // For n = 1 the playlist is …media/hls/ep/2001001/720/index.m3u8. For n = 12 the id part
    // becomes 2001012.
    std::string playlistUrl(int n) const {
        return op->backendBase() + "media/hls/ep/2001" + std::string(n < 10 ? "00" : "0") + std::to_string(n) +
               "/720/index.m3u8";
    }
    // The playlist's file name is replaced: k = 2 gives …/720/seg002.ts. The "00" prefix keeps the
    // segment number at three digits only while k is a single digit.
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

    // Taps the centre of the first node showing the named image. Returns false if no node shows
    // it.
    static bool tapImage(AppDriver& app, const std::string& image) {
        const ViewNode tree = app.dump();
        const ViewNode* node = tree.find([&](const ViewNode& n) { return n.image && *n.image == image; });
        return node && app.tapAt(node->midX(), node->midY());
    }
    // The match is exact, so a row reading "已暂停下载 (共3个视频)" is not counted as "暂停下载".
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
    static std::string fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // An unreadable or missing file gives a marker instead of an empty string. The size and
        // content checks then fail visibly.
        return in ? s.str() : std::string("<no file>");
    }

    support::TempDir opDir{"tavex-op"};
    support::TempDir appDir{"tavex-local-journey"};
    std::unique_ptr<DemoOperator> op;
};

TEST_F(LocalLibraryJourney, StartAllKillRestartAndFinishByteIdentical) {
    ASSERT_TRUE(op->mediaReady());
    prepareLibrary();
    // Needed because an ASSERT failure inside prepareLibrary does not end the test.
    if (HasFatalFailure()) return;

    {
        // The first run is scoped so its driver is destroyed right after the kill, before the
        // second run starts.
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

    // Faults are cleared so the second run's downloads can finish within the wait.
    op->clearFaults();
    AppDriver app(options());
    ASSERT_TRUE(app.start()) << app.lastError();
    // After the kill, the episodes are expected to show as paused again.
    openEpisodes(app, "已暂停下载");
    if (HasFatalFailure()) return;
    EXPECT_EQ(count(app.dump(), "暂停下载"), 3);
    ASSERT_TRUE(app.tapText("全部开始下载")) << app.lastError();
    // Each finish takes its row away; the list ends empty, still on screen.
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) {
        // Finished episodes drop out of the list. An empty list while still showing 全部停止下载 means
        // all three finished on this screen, with 60 as the wait limit.
        return !t.withText("第1集") && !t.withText("第2集") && !t.withText("第3集") && t.withText("全部停止下载");
    }, 60)) << app.output();
    EXPECT_EQ(app.screen(), "LocalSubViewController");

    for (int n = 1; n <= 3; ++n)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE("episode " + std::to_string(n) + " segment " + std::to_string(k));
            // Stored segments are found through the program's own folder rule for site, video id
            // and episode number.
            const std::string folder = DownloadControl::videoDocFilePathforSite("lanting", "2001", std::to_string(n));
            // Each segment is stored under the MD5 of its source URL followed by ".ts".
            const std::string stored = fileBytes(folder + "/" + MD5::MD5Hash(segmentUrl(n, k)) + ".ts");
            const std::string served = fetch(segmentUrl(n, k));
            // Sizes are compared first so a mismatch reports two numbers. Equality is then checked
            // as a boolean so a failure does not print the bytes.
            EXPECT_EQ(stored.size(), served.size());
            EXPECT_TRUE(stored == served);
        }
}

} // namespace
