/*
 * Tests for the download registry: how the parallel limit is read from a settings plist, how the
 * network status and the off-Wi-Fi switch gate an add, how episodes beyond the limit wait and are
 * promoted, how progress reports are throttled, and how sizes on disk are found. Each test drives
 * DownloadControl against the fixture's local server and checks the registry, the database rows
 * and the episode folders.
 */
#include "DownloadFixture.h"

#include "support/ManualClock.h"

#include <filesystem>

namespace {

using Registry = DownloadTest;
using platform::net::NetworkStatus;
using platform::net::Reachability;

// The plist holds an index into the limits: no entry gives 5, indexes 0 to 4 give 1, 3, 5, 10 and
// 15, and index 9, outside that range, also gives 5.
TEST_F(Registry, ParallelLimitComesFromTheSettingsFile) {
    struct Case {
        std::optional<int> index;
        std::int64_t limit;
    } cases[] = {{std::nullopt, 5}, {0, 1}, {1, 3}, {2, 5}, {3, 10}, {4, 15}, {9, 5}};
    for (const auto& c : cases) {
        // Each case empties the list first, so an index from the previous case does not linger.
        PListHandle::cleanPlist("Downloadnums.plist", PListHandle::List);
        if (c.index) PListHandle::addObjectToArrayValue("Downloadnums.plist", *c.index);
        // The streamed value names the case on failure, with -1 standing for the case without an
        // index.
        EXPECT_EQ(DownloadControl::downloadNums(), c.limit) << c.index.value_or(-1);
    }
}

TEST_F(Registry, WifiPolicyFollowsNetworkAndSwitch) {
    struct Case {
        NetworkStatus network;
        bool allowOffWifi;
        bool expected;
    } cases[] = {
        {NetworkStatus::ReachableViaWiFi, false, true},  {NetworkStatus::ReachableViaWiFi, true, true},
        {NetworkStatus::ReachableViaWWAN, false, false}, {NetworkStatus::ReachableViaWWAN, true, true},
        {NetworkStatus::NotReachable, true, false},      {NetworkStatus::NotReachable, false, false},
    };
    // Wi-Fi is allowed with either switch setting, WWAN only with the switch on, and no network
    // never.
    for (const auto& c : cases) {
        Reachability::shared().forceStatus(c.network);
        setAllowOffWifi(c.allowOffWifi);
        EXPECT_EQ(DownloadControl::canPlayDownloadByNetworkConfigure(), c.expected)
            << static_cast<int>(c.network) << " " << c.allowOffWifi;
    }
    // A refused add reports code 2 and fetches nothing.
    Reachability::shared().forceStatus(NetworkStatus::ReachableViaWWAN);
    setAllowOffWifi(false);
    server.putEpisode("/w", 1, 100);
    auto error = add(video(server.url("/w/index.m3u8")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 2);
    // The refusal comes before the playlist is fetched, so the server records no request at all.
    EXPECT_TRUE(server.seen().empty());
}

// Episodes beyond the limit wait; a screen promotes the longest-waiting one when a place frees.
TEST_F(Registry, LimitHoldsAndPromotionStartsTheNextEpisode) {
    for (int limitIndex : {0, 1}) {
        // Index 0 gives a limit of 1 and index 1 a limit of 3, as the settings test shows.
        const int limit = limitIndex == 0 ? 1 : 3;
        SCOPED_TRACE(limit);
        setLimitIndex(limitIndex);
        std::vector<std::shared_ptr<VideoCached>> videos;
        // Two episodes more than the limit, so exactly two of them wait.
        for (int i = 0; i < limit + 2; ++i) {
            std::string dir = "/l";
            dir += std::to_string(limit) + "-" + std::to_string(i);
            auto bodies = server.putEpisode(dir, 2, 500, i + 1);
            // Holding each second segment keeps running episodes busy, so no place frees on its
            // own during the checks.
            server.put(dir + "/seg1.ts", ServedFile{bodies[1], 200, true, 0, true}); // held
            const std::string videoid = std::to_string(100 + limit);
            videos.push_back(video(server.url(dir + "/index.m3u8"), std::to_string(i), false, videoid));
            EXPECT_EQ(add(videos.back()), std::nullopt); // waiting is no error
        }
        ASSERT_EQ(control().downloadVideos().size(), videos.size());
        EXPECT_EQ(control().activeCount(), limit);
        for (int i = 0; i < limit + 2; ++i)
            EXPECT_EQ(control().downloadVideos().at(key(*videos[i]))->isWaiting(), i >= limit) << i;
        // The next downloader is the first waiting one, videos[limit], added before videos[limit +
        // 1].
        auto next = control().nextDownloader();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->videoCached()->m3u8UrlMd5(), key(*videos[limit]));

        // Pausing one running episode and promoting the next keeps the count at the limit.
        control().cancelDownload(key(*videos[0]));
        control().addDownloadWithM3u8Md5(*next->videoCached()->m3u8UrlMd5());
        EXPECT_EQ(control().activeCount(), limit);
        EXPECT_FALSE(control().downloadVideos().at(key(*videos[limit]))->isWaiting());
        EXPECT_EQ(control().nextDownloader()->videoCached()->m3u8UrlMd5(), key(*videos[limit + 1]));

        // With a limit of 3, five episodes were registered and one was cancelled, so four are
        // cancelled here: limit + 1.
        EXPECT_EQ(control().cancelAllDownloads(), static_cast<std::uint64_t>(limit + 1));
        EXPECT_TRUE(control().downloadVideos().empty());
        EXPECT_EQ(control().nextDownloader(), nullptr);
        // Rows and files stay for a later resume.
        EXPECT_EQ(rows(*videos[limit], "0") + rows(*videos[limit], "1"), 2);
        EXPECT_TRUE(std::filesystem::exists(folder(*videos[limit]) + "/playlist.m3u8"));
        // Releasing the held answers lets this round's transfers end before the next round adds
        // more.
        server.release();
    }
}

// Adds set up on the add queue's thread while a screen resumes on the main thread: the count and
// the registration happen together, so the limit holds.
TEST_F(Registry, ConcurrentAddsAndResumesKeepTheLimit) {
    // A limit of 1, so any second running episode would break it.
    setLimitIndex(0);
    auto first = server.putEpisode("/k0", 1, 100, 1);
    server.put("/k0/seg0.ts", ServedFile{first[0], 200, true, 0, true});
    auto a = video(server.url("/k0/index.m3u8"), "0");
    EXPECT_EQ(add(a), std::nullopt);
    control().cancelDownload(key(*a)); // paused, rows kept

    std::vector<std::shared_ptr<AddRecorder>> recs;
    for (int i = 1; i <= 3; ++i) {
        const std::string dir = "/k" + std::to_string(i);
        auto b = server.putEpisode(dir, 1, 100, i + 1);
        server.put(dir + "/seg0.ts", ServedFile{b[0], 200, true, 50, true});
        recs.push_back(std::make_shared<AddRecorder>());
        control().addDownload(video(server.url(dir + "/index.m3u8"), std::to_string(i)), recs.back());
    }
    // This resume on the main thread races the three adds; whichever registers first takes the
    // single place.
    control().addDownloadWithM3u8Md5(key(*a)); // resumes while the adds are set up
    ASSERT_TRUE(runUntil([&] {
        for (auto& r : recs)
            if (r->calls == 0) return false;
        return true;
    }));
    // All four episodes are registered, but only one of them runs.
    EXPECT_EQ(control().downloadVideos().size(), 4u);
    EXPECT_EQ(control().activeCount(), 1);
    server.release();
}

TEST_F(Registry, ProgressIsReportedAtMostEveryTwoSeconds) {
    support::ManualClock clock;
    auto bodies = server.putEpisode("/g", 1, 100);
    server.put("/g/seg0.ts", ServedFile{bodies[0], 200, true, 0, true});
    auto v = video(server.url("/g/index.m3u8"));
    EXPECT_EQ(add(v), std::nullopt);
    auto downloader = control().downloadVideos().at(key(*v));
    auto watcher = std::make_shared<Watcher>();
    downloader->setDelegate(watcher);
    // Reports come at 2, 4 and 6 seconds, with 4000, 8000 and 12000 bytes received by then.
    for (int i = 1; i <= 12; ++i) { // 6 seconds in steps of 0.5
        clock.advance(0.5);
        downloader->requestDidReceiveBytes(1000 * i);
    }
    EXPECT_EQ(watcher->progress, (std::vector<std::int32_t>{4000, 8000, 12000}));
    // This report falls inside the two-second window and is dropped; the one after the clock
    // advances is sent, clamped to INT32_MAX because 2^40 does not fit in 32 bits.
    downloader->requestDidReceiveBytes(std::int64_t(1) << 40);
    clock.advance(2.0);
    downloader->requestDidReceiveBytes(std::int64_t(1) << 40);
    EXPECT_EQ(watcher->progress.back(), INT32_MAX);
    server.release();
}

TEST_F(Registry, SizesOfWhatIsDownloaded) {
    EXPECT_EQ(control().allDownloadSize(), 0);
    EXPECT_EQ(control().mp4CompletedSize("s", "1", "2", true), 0);
    const std::string dir = DownloadControl::videoDocFilePathforSite("s", "1", "2");
    EXPECT_EQ(dir, platform::Paths::documents() + "/http/s/1/2");
    EXPECT_FALSE(std::filesystem::exists(dir)); // the path alone creates nothing
    std::filesystem::create_directories(dir);
    const std::string key = CommonFunction::m3u8MD5("1", "s", "2");
    // The file ending in .mp4.download.mp4 is the unfinished size (700) and the plain .mp4 is the
    // finished one (300), chosen by the last argument.
    std::ofstream(dir + "/" + key + ".mp4.download.mp4") << std::string(700, 'a');
    std::ofstream(dir + "/" + key + ".mp4") << std::string(300, 'b');
    EXPECT_EQ(control().mp4CompletedSize("s", "1", "2", false), 700);
    EXPECT_EQ(control().mp4CompletedSize("s", "1", "2", true), 300);
    // At least the 700 and 300 bytes written here, since other files under the documents folder
    // are counted too.
    EXPECT_GE(control().allDownloadSize(), 1000);
    // The store asks the registry for MP4 sizes of the episodes it lists.
    auto v = video("http://127.0.0.1:1/x.mp4", "2", true, "1");
    v->setSite("s");
    SqliteHandle::cachedVideo(*v);
    auto listed = SqliteHandle::downloadVideosByViewId(std::string("1"), false);
    ASSERT_EQ(listed.videos.size(), 1u);
    // The store's listing reports the unfinished MP4 size for an episode that is not complete.
    EXPECT_EQ(listed.videos[0]->completedsize(), 700);
    // Names that cannot stand as one folder reach no file.
    EXPECT_EQ(control().mp4CompletedSize("..", "1", "2", true), 0);
    control().removeVideoBySite("..", "..", "..");
    // The folder made above survives a removal whose names are all "..".
    EXPECT_TRUE(std::filesystem::exists(dir));
}

} // namespace
