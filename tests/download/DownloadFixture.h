// Shared set-up of the download engine tests: a fresh data folder and database per test, the two
// download settings, a forced network state, and recorders for the delegates and "download_done".
#pragma once
#include "EpisodeServer.h"

#include "core/CommonFunction.h"
#include "core/MD5.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "download/DownloadControl.h"
#include "download/LocalPlaylist.h"
#include "download/VideoDownloader.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Counts set-up reports and keeps the error from the latest one; add() waits until calls is above
// zero.
struct AddRecorder : AddDownloadDelegate {
    int calls = 0;
    std::optional<DownloadError> error;
    void addDownloadFinished(VideoDownloader*, const std::optional<DownloadError>& e) override {
        ++calls;
        error = e;
    }
};

// Records delegate calls. downloadFinished returns handlesFinish, so a test can choose the answer
// the downloader gets.
struct Watcher : DownloadingDelegate {
    bool handlesFinish = true;
    int finished = 0;
    int failed = 0;
    std::vector<std::int32_t> progress;
    void downloadDidReceiveBytes(VideoDownloader&, std::int32_t bytes) override { progress.push_back(bytes); }
    bool downloadFinished(VideoDownloader&) override {
        ++finished;
        return handlesFinish;
    }
    void downloadFailed(VideoDownloader&, const std::optional<DownloadError>&) override { ++failed; }
};

class DownloadTest : public ::testing::Test {
  public:
    void SetUp() override {
        // The data folder is set before the database is opened at dataFilePath().
        ASSERT_TRUE(platform::Paths::setDataDir(data.path()));
        SqliteHandle::initDatabaseAt(SqliteHandle::dataFilePath());
        // Each setting is written as a one-value list: download limit index 2, and off-WiFi
        // downloads disallowed.
        setLimitIndex(2);
        setAllowOffWifi(false);
        // WiFi is forced so results do not depend on the machine's real network.
        platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWiFi);
        // Every "download_done" that carries a video is collected into done, which tests poll with
        // runUntil. The token is kept so TearDown can remove the observer.
        doneToken = platform::NotificationCenter::defaultCenter().addObserver(
            "download_done", nullptr, [this](const platform::Notification& n) {
                if (auto v = VideoDownloader::videoCachedFromNotification(n)) done.push_back(v);
            });
    }
    void TearDown() override {
        // Downloads are cancelled first, and the segment byte cap is reset for tests that lower
        // it. The observer and forced network state are removed, then the main loop is drained.
        control().cancelAllDownloads();
        control().setMaxSegmentBytes(DownloadControl::kDefaultMaxSegmentBytes);
        platform::NotificationCenter::defaultCenter().removeObserver(doneToken);
        platform::net::Reachability::shared().clearForcedStatus();
        platform::MainLoop::drain();
    }

    static DownloadControl& control() { return DownloadControl::sharedInstance(); }
    static void setLimitIndex(int index) {
        PListHandle::cleanPlist("Downloadnums.plist", PListHandle::List);
        PListHandle::addObjectToArrayValue("Downloadnums.plist", index);
    }
    static void setAllowOffWifi(bool on) {
        PListHandle::cleanPlist("Wifi3GConfig.plist", PListHandle::List);
        PListHandle::addObjectToArrayValue("Wifi3GConfig.plist", on);
    }

    // Builds an entry with a fixed title and site "siteA". The number also fills the episode
    // title, for example "1" gives "第1集".
    static std::shared_ptr<VideoCached> video(const std::string& url, const std::string& number = "1",
                                              bool mp4 = false, const std::string& videoid = "900") {
        auto v = std::make_shared<VideoCached>();
        v->setVideoid(videoid);
        v->setVideoTitle("片名");
        v->setSite("siteA");
        v->setNumber(number);
        v->setNumberTitle("第" + number + "集");
        v->setM3u8Url(url);
        v->setIsMp4(mp4);
        return v;
    }
    static std::string key(const VideoCached& v) {
        // This MD5 of videoid, site and number keys the registry, the segment rows and
        // addDownloadWithM3u8Md5.
        return CommonFunction::m3u8MD5(*v.videoid(), *v.site(), *v.number());
    }
    static std::string folder(const VideoCached& v) {
        return DownloadControl::videoDocFilePathforSite(*v.site(), *v.videoid(), *v.number());
    }
    static std::string playlist(const VideoCached& v) {
        return LocalPlaylist::readFile(folder(v) + "/playlist.m3u8").value_or("<none>");
    }
    static std::string fileText(const std::string& path) {
        return LocalPlaylist::readFile(path).value_or("<none>");
    }
    // Compared by digest: a failure then prints 32 characters, not the bytes.
    static std::string digest(const std::string& path) {
        auto bytes = LocalPlaylist::readFile(path);
        // An unreadable file gives "<no file>", which never equals a 32-character digest.
        return bytes ? MD5::MD5Hash(*bytes) : "<no file>";
    }
    static int rows(const VideoCached& v, const char* status) {
        return SqliteHandle::tsCountByStatus(status, *v.videoid(), *v.site(), *v.number());
    }

    // Adds through the registry and waits for the set-up's report.
    std::optional<DownloadError> add(const std::shared_ptr<VideoCached>& v) {
        auto rec = std::make_shared<AddRecorder>();
        control().addDownload(v, rec);
        EXPECT_TRUE(platform::MainLoop::runUntil([&] { return rec->calls > 0; }, 20)) << "no add report";
        return rec->error;
    }
    // A download that ends or fails leaves downloadVideos, so tests wait for this to turn false.
    static bool registered(const VideoCached& v) { return control().downloadVideos().count(key(v)) > 0; }
    static bool runUntil(const std::function<bool()>& done, double seconds = 20) {
        return platform::MainLoop::runUntil(done, seconds);
    }

    // The server is built per test and starts listening on construction.
    support::TempDir data{"tavex-download"};
    EpisodeServer server;
    std::vector<std::shared_ptr<VideoCached>> done;
    int doneToken = 0;
};
