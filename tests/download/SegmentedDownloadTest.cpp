#include "DownloadFixture.h"

#include "core/MD5.h"
#include "support/ManualClock.h"

namespace {

using Segmented = DownloadTest;

// The set-up's report, and the episode's downloader it names, held weakly to see it freed.
struct DownloaderRecorder : AddRecorder {
    std::weak_ptr<VideoDownloader> downloader;
    void addDownloadFinished(VideoDownloader* d, const std::optional<DownloadError>& e) override {
        if (d) downloader = d->weak_from_this();
        AddRecorder::addDownloadFinished(d, e);
    }
};

TEST_F(Segmented, WholeEpisodeEndsWithItsEndTagAndIdenticalSegments) {
    auto bodies = server.putEpisode("/ep", 4, 40000, 7, "\r\n");
    auto v = video(server.url("/ep/index.m3u8?token=a/b"));
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    EXPECT_EQ(done[0]->m3u8UrlMd5(), key(*v));
    EXPECT_FALSE(registered(*v));

    const std::string text = playlist(*v);
    EXPECT_NE(text.find("#EXT-X-ENDLIST\r\n"), std::string::npos);
    EXPECT_EQ(text.find("CUSTOMER"), std::string::npos);
    EXPECT_EQ(text.find("#EXT-X-PLAYLIST-TYPE:VOD"), std::string::npos);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const std::string segKey = MD5::MD5Hash(server.url("/ep/seg" + std::to_string(i) + ".ts"));
        EXPECT_EQ(digest(folder(*v) + "/" + segKey + ".ts"), MD5::MD5Hash(bodies[i])) << i;
        EXPECT_NE(text.find("#EXTINF:4.000,\r\nhttp://127.0.0.1:12345/siteA/900/1/" + segKey + ".ts\r\n"),
                  std::string::npos);
    }
    EXPECT_EQ(rows(*v, "0"), 0);
    EXPECT_EQ(rows(*v, "1"), 4);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->status(), 1);
    // No temporaries left behind: the playlist and one file per segment.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder(*v)), {}), 5);

    for (const auto& r : server.seen()) {
        if (r.path.find(".ts") == std::string::npos) continue;
        EXPECT_EQ(r.headers.at("user-agent"), VideoDownloader::kMediaUserAgent);
        EXPECT_EQ(r.headers.at("accept"), "*/*");
        EXPECT_EQ(r.headers.at("accept-encoding"), "identity");
    }
    // Adding it again: already complete.
    auto again = add(video(server.url("/ep/index.m3u8?token=a/b")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, 1);
    EXPECT_EQ(again->localizedDescription, "这个资源已下载完成");
    EXPECT_FALSE(registered(*v));
}

TEST_F(Segmented, MasterPlaylistDownloadsTheWidestVariant) {
    auto bodies = server.putEpisode("/hi", 2, 1000, 3);
    server.putEpisode("/lo", 2, 1000, 4);
    server.put("/master.m3u8",
               "#EXTM3U\r\n#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=800000\r\nlo/index.m3u8\r\n"
               "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1500000\r\n" +
                   server.url("/hi/index.m3u8") +
                   "\r\n#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1500000\r\nlo/index.m3u8\r\n");
    auto v = video(server.url("/master.m3u8"));
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    EXPECT_EQ(server.count("/lo/index.m3u8"), 0);
    EXPECT_EQ(digest(folder(*v) + "/" + MD5::MD5Hash(server.url("/hi/seg1.ts")) + ".ts"),
              MD5::MD5Hash(bodies[1]));
}

TEST_F(Segmented, SetUpFailuresReportCodeTwo) {
    server.put("/lf-master.m3u8", "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=800000\nlo.m3u8\n");
    server.put("/zero-master.m3u8", "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=0\r\nlo.m3u8\r\n");
    server.put("/page.html", "<html>no playlist</html>");
    server.put("/relative-variant.m3u8", "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=9\r\nmissing.m3u8\r\n");
    // A variant playlist is read as UTF-8: one in another encoding has no text.
    server.put("/latin-master.m3u8", "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=9\r\nlatin.m3u8\r\n");
    server.put("/latin.m3u8", "#EXTM3U\n#EXTINF:4,caf\xe9\nseg.ts\n#EXT-X-ENDLIST\n");
    std::string huge = "#EXTM3U\n";
    for (int i = 0; i <= 100000; ++i)
        huge += "#EXTINF:4,\na.ts\n";
    server.put("/huge.m3u8", huge);
    const char* paths[] = {"/lf-master.m3u8",        "/zero-master.m3u8",  "/page.html", "/nothing-here.m3u8",
                           "/relative-variant.m3u8", "/latin-master.m3u8", "/huge.m3u8"};
    int n = 0;
    for (const char* path : paths) {
        auto v = video(server.url(path), std::to_string(++n));
        auto error = add(v);
        ASSERT_TRUE(error) << path;
        EXPECT_EQ(error->code, 2) << path;
        EXPECT_EQ(error->localizedDescription, "下载失败，请重新尝试或切换来源站点");
        EXPECT_FALSE(registered(*v));
        EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v)), nullptr) << path;
        EXPECT_FALSE(std::filesystem::exists(folder(*v) + "/playlist.m3u8")) << path;
    }
    EXPECT_EQ(server.count("/a.ts"), 0);
    // The relative variant address was looked up next to its master playlist.
    EXPECT_EQ(server.count("/missing.m3u8"), 1);
    // Addresses that are not web addresses are not fetched at all.
    auto local = video("file:///etc/passwd", "99");
    ASSERT_TRUE(add(local));
}

// A playlist that arrives a byte at a time, never silent for long, fails when its whole time is up,
// and the episode added after it is set up.
TEST_F(Segmented, TricklingPlaylistFailsAtItsDeadline) {
    support::ManualClock clock;
    ServedFile trickle{"#EXTM3U\n" + std::string(100000, '\n')};
    trickle.chunkDelayMs = 20;
    trickle.chunkBytes = 1;
    server.put("/slow/index.m3u8", trickle);
    server.putEpisode("/next", 1, 1000);
    auto slowRec = std::make_shared<AddRecorder>();
    auto nextRec = std::make_shared<AddRecorder>();
    control().addDownload(video(server.url("/slow/index.m3u8"), "1"), slowRec);
    auto next = video(server.url("/next/index.m3u8"), "2");
    control().addDownload(next, nextRec);
    ASSERT_TRUE(runUntil([&] { return server.count("/slow/index.m3u8") == 1; }));
    clock.advance(9.5);
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(slowRec->calls, 0);
    clock.advance(1.0);
    ASSERT_TRUE(runUntil([&] { return slowRec->calls > 0; }));
    ASSERT_TRUE(slowRec->error);
    EXPECT_EQ(slowRec->error->code, 2);
    ASSERT_TRUE(runUntil([&] { return nextRec->calls > 0; }));
    EXPECT_EQ(nextRec->error, std::nullopt);
    EXPECT_TRUE(registered(*next));
}

TEST_F(Segmented, ShortEntriesGetNoRowAndStayHidden) {
    server.put("/s/a.ts", "AAAA");
    server.put("/s/b.ts", "BBBB");
    server.put("/s/index.m3u8", "#EXTM3U\n#EXTINF:0.9,\na.ts\n#EXTINF:1.0,\nb.ts\n#EXT-X-ENDLIST\n");
    auto v = video(server.url("/s/index.m3u8"));
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    EXPECT_EQ(server.count("/s/a.ts"), 0);
    EXPECT_EQ(rows(*v, "1"), 1);
    const std::string text = playlist(*v);
    EXPECT_NE(text.find("#CUSTOMER" + MD5::MD5Hash(server.url("/s/a.ts")) + "#EXTINF:0.9,"),
              std::string::npos);
    EXPECT_NE(text.find("#EXT-X-ENDLIST"), std::string::npos);
}

// Two entries with one address share a key: both pairs become done pairs and the episode is
// announced finished once, though its address was asked for twice.
TEST_F(Segmented, RepeatedAddressFinishesOnce) {
    server.put("/d/a.ts", "AAAA");
    server.put("/d/b.ts", "BBBB");
    server.put("/d/index.m3u8",
               "#EXTM3U\n#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n");
    auto v = video(server.url("/d/index.m3u8"));
    auto rec = std::make_shared<DownloaderRecorder>();
    control().addDownload(v, rec);
    ASSERT_TRUE(runUntil([&] { return rec->calls > 0; }));
    EXPECT_EQ(rec->error, std::nullopt);
    // Once the episode's downloader is gone, nothing of it can announce anything more.
    ASSERT_TRUE(runUntil([&] { return rec->downloader.expired(); }));
    platform::MainLoop::drain();
    EXPECT_FALSE(registered(*v));
    EXPECT_EQ(done.size(), 1u);
    const std::string text = playlist(*v);
    EXPECT_EQ(text.find("CUSTOMER"), std::string::npos);
    EXPECT_NE(text.find("#EXT-X-ENDLIST"), std::string::npos);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->status(), 1);
}

TEST_F(Segmented, PendingEpisodeIsRefusedWithoutTouchingItsDownloader) {
    auto bodies = server.putEpisode("/p", 3, 1000);
    server.put("/p/seg1.ts", ServedFile{bodies[1], 200, true, 0, true}); // held until released
    auto v = video(server.url("/p/index.m3u8"));
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(registered(*v));
    auto first = control().downloadVideos().at(key(*v));

    auto error = add(video(server.url("/p/index.m3u8")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1);
    EXPECT_EQ(error->localizedDescription, "这个资源正在下载中。。。");
    EXPECT_EQ(control().downloadVideos().at(key(*v)), first);
    ASSERT_TRUE(runUntil([&] { return server.count("/p/seg1.ts") == 1; }));
    server.release();
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
}

// An error answer, a connection dropped mid-segment, an empty body and a success status other than
// 200 all leave the segment pending with no file under its name; once the other requests have
// ended the episode frees its place and can be resumed.
TEST_F(Segmented, FailingSegmentFreesItsPlace) {
    enum class Answer { NotFound, Dropped, Empty, NonAuthoritative, UnaskedRange, OverCap, EndlessOverCap };
    const std::pair<Answer, const char*> answers[] = {{Answer::NotFound, "404"},
                                                      {Answer::Dropped, "dropped"},
                                                      {Answer::Empty, "empty 200"},
                                                      {Answer::NonAuthoritative, "203"},
                                                      {Answer::UnaskedRange, "206 unasked"},
                                                      {Answer::OverCap, "2 MiB over a 1 MiB cap"},
                                                      {Answer::EndlessOverCap, "endless, no length"}};
    // A segment answer past the cap fails as a cut one does; one that never ends is stopped while
    // it arrives, not after.
    control().setMaxSegmentBytes(1 << 20);
    int n = 0;
    for (const auto& [answer, name] : answers) {
        SCOPED_TRACE(name);
        const std::string dir = "/f" + std::to_string(++n);
        done.clear();
        auto bodies = server.putEpisode(dir, 3, 20000);
        ServedFile failing{"gone", 404};
        if (answer == Answer::Dropped) {
            failing = ServedFile{bodies[1]};
            failing.dropHalfway = true;
        } else if (answer == Answer::Empty) {
            failing = ServedFile{""};
        } else if (answer == Answer::NonAuthoritative) {
            failing = ServedFile{bodies[1], 203};
        } else if (answer == Answer::UnaskedRange) {
            failing = ServedFile{bodies[1], 206};
        } else if (answer == Answer::OverCap) {
            failing = ServedFile{EpisodeServer::randomBytes(2 << 20, 5)};
        } else if (answer == Answer::EndlessOverCap) {
            failing = ServedFile{EpisodeServer::randomBytes(64 << 10, 6)};
            failing.endless = true;
        }
        server.put(dir + "/seg1.ts", failing);
        auto v = video(server.url(dir + "/index.m3u8"), std::to_string(n));
        EXPECT_EQ(add(v), std::nullopt);
        auto watcher = std::make_shared<Watcher>();
        control().downloadVideos().at(key(*v))->setDelegate(watcher);
        ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
        EXPECT_EQ(watcher->failed, 1);
        EXPECT_EQ(watcher->finished, 0);
        EXPECT_TRUE(done.empty());
        EXPECT_EQ(rows(*v, "0"), 1);
        EXPECT_EQ(rows(*v, "1"), 2);
        const std::string seg1 = MD5::MD5Hash(server.url(dir + "/seg1.ts"));
        EXPECT_FALSE(std::filesystem::exists(folder(*v) + "/" + seg1 + ".ts")); // nothing half or wrong kept
        EXPECT_FALSE(std::filesystem::exists(folder(*v) + "/" + seg1 + ".ts.download"));
        const std::string text = playlist(*v);
        EXPECT_NE(text.find("#CUSTOMER" + seg1), std::string::npos);
        EXPECT_EQ(text.find("#EXT-X-ENDLIST"), std::string::npos);

        // Resuming fetches only the pending segment and completes the episode.
        server.put(dir + "/seg1.ts", bodies[1]);
        const int before = static_cast<int>(server.seen().size());
        control().addDownloadWithM3u8Md5(key(*v));
        ASSERT_TRUE(registered(*v));
        ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
        auto seen = server.seen();
        ASSERT_EQ(seen.size(), before + 1u);
        EXPECT_EQ(seen.back().path, dir + "/seg1.ts");
        EXPECT_EQ(digest(folder(*v) + "/" + seg1 + ".ts"), MD5::MD5Hash(bodies[1]));
        EXPECT_NE(playlist(*v).find("#EXT-X-ENDLIST"), std::string::npos);
    }
}

TEST_F(Segmented, CancelledDownloadDeliversNothingAlreadyPosted) {
    server.putEpisode("/c", 2, 1000);
    auto v = video(server.url("/c/index.m3u8"));
    auto watcher = std::make_shared<Watcher>();
    auto rec = std::make_shared<AddRecorder>();
    control().addDownload(v, rec);
    ASSERT_TRUE(runUntil([&] { return rec->calls > 0; }));
    std::weak_ptr<VideoDownloader> downloader = control().downloadVideos().at(key(*v));
    downloader.lock()->setDelegate(watcher);
    // The first answer arrives and its report is posted while the main thread is busy (the loop
    // does not run here): its segment is in place, and the report follows on its heels. Then cancel.
    const std::string seg0 = folder(*v) + "/" + MD5::MD5Hash(server.url("/c/seg0.ts")) + ".ts";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(std::filesystem::exists(seg0) && platform::MainLoop::hasPostedWork()) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(seg0));
    ASSERT_EQ(server.count("/c/seg0.ts"), 1);
    control().cancelDownload(key(*v));
    ASSERT_TRUE(runUntil([&] { return downloader.expired(); }));
    platform::MainLoop::drain();
    EXPECT_EQ(watcher->finished + watcher->failed, 0);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(rows(*v, "1"), 0);
    EXPECT_EQ(playlist(*v).find("127.0.0.1:12345"), std::string::npos);
}

// A cancel in the middle of an episode: the segment in flight leaves no partial file, no later
// segment is asked for and nothing reports; a resume fetches what is missing and ends whole.
TEST_F(Segmented, CancelMidEpisodeLeavesNothingBehind) {
    auto bodies = server.putEpisode("/m", 5, 40000);
    ServedFile slow{bodies[2]};
    slow.chunkDelayMs = 30;
    slow.chunkBytes = 1000;
    server.put("/m/seg2.ts", slow);
    auto v = video(server.url("/m/index.m3u8"));
    EXPECT_EQ(add(v), std::nullopt);
    auto watcher = std::make_shared<Watcher>();
    std::weak_ptr<VideoDownloader> downloader = control().downloadVideos().at(key(*v));
    downloader.lock()->setDelegate(watcher);
    auto segment = [&](int i) {
        return folder(*v) + "/" + MD5::MD5Hash(server.url("/m/seg" + std::to_string(i) + ".ts")) + ".ts";
    };
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(segment(2) + ".download"); }));
    control().cancelDownload(key(*v));
    EXPECT_FALSE(registered(*v));
    ASSERT_TRUE(runUntil([&] { return !std::filesystem::exists(segment(2) + ".download"); }));
    // Freed, it can ask for nothing more.
    ASSERT_TRUE(runUntil([&] { return downloader.expired(); }));
    platform::MainLoop::drain();
    EXPECT_EQ(server.count("/m/seg3.ts") + server.count("/m/seg4.ts"), 0);
    EXPECT_EQ(watcher->finished + watcher->failed, 0);
    EXPECT_TRUE(done.empty());
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(std::filesystem::exists(segment(i))) << i;
    for (const auto& entry : std::filesystem::directory_iterator(folder(*v)))
        EXPECT_EQ(entry.path().string().find(".download"), std::string::npos) << entry.path();

    server.put("/m/seg2.ts", bodies[2]);
    control().addDownloadWithM3u8Md5(key(*v));
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(digest(segment(i)), MD5::MD5Hash(bodies[i])) << i;
    EXPECT_EQ(server.count("/m/seg3.ts"), 1);
    EXPECT_EQ(rows(*v, "1"), 5);
}

TEST_F(Segmented, RemovingStopsRequestsAndDeletesEverything) {
    server.putEpisode("/r", 3, 1000);
    server.put("/r/seg1.ts", ServedFile{"x", 200, true, 0, true});
    auto v = video(server.url("/r/index.m3u8"));
    EXPECT_EQ(add(v), std::nullopt);
    std::weak_ptr<VideoDownloader> downloader = control().downloadVideos().at(key(*v));
    ASSERT_TRUE(runUntil([&] { return server.count("/r/seg1.ts") == 1; }));
    control().removeVideoBySite("siteA", "900", "1");
    EXPECT_FALSE(registered(*v));
    EXPECT_FALSE(std::filesystem::exists(folder(*v)));
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v)), nullptr);
    EXPECT_EQ(rows(*v, "1") + rows(*v, "0"), 0);
    ASSERT_TRUE(runUntil([&] { return downloader.expired(); }));
    server.release();
    // Nothing is left to take the held answer; a moment to see that nothing does.
    runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(std::filesystem::exists(folder(*v)));
    EXPECT_EQ(server.count("/r/seg2.ts"), 0);
}

TEST_F(Segmented, FinishingWithWhatIsDownloadedRestoresTheEndTag) {
    server.putEpisode("/e", 2, 1000);
    server.put("/e/seg1.ts", ServedFile{"x", 200, true, 0, true});
    auto v = video(server.url("/e/index.m3u8"));
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return rows(*v, "1") == 1; }));
    control().completedBySite("siteA", "900", "1");
    server.release();
    EXPECT_FALSE(registered(*v));
    EXPECT_EQ(rows(*v, "0"), 0);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->status(), 1);
    const std::string text = playlist(*v);
    EXPECT_NE(text.find("#EXT-X-ENDLIST"), std::string::npos);
    EXPECT_NE(text.find("#CUSTOMER" + MD5::MD5Hash(server.url("/e/seg1.ts"))), std::string::npos);
}

// A write that fails for lack of space (the segment's temporary file leads to /dev/full) stops the
// whole episode at once: the segments stored so far are kept, nothing later is asked for, it is not
// finished, and it resumes to the end once there is room.
TEST_F(Segmented, FullDiskPausesTheEpisodeWithWhatIsWhole) {
    auto bodies = server.putEpisode("/full", 4, 20000);
    ServedFile held{bodies[2]};
    held.holdUntilReleased = true;
    server.put("/full/seg2.ts", held);
    auto v = video(server.url("/full/index.m3u8"));
    const std::string dir = folder(*v);
    std::filesystem::create_directories(dir);
    const std::string seg1 = MD5::MD5Hash(server.url("/full/seg1.ts"));
    std::filesystem::create_symlink("/dev/full", dir + "/" + seg1 + ".ts.download");

    auto watcher = std::make_shared<Watcher>();
    EXPECT_EQ(add(v), std::nullopt);
    std::weak_ptr<VideoDownloader> downloader = control().downloadVideos().at(key(*v));
    downloader.lock()->setDelegate(watcher);
    ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
    EXPECT_EQ(watcher->failed, 1);
    EXPECT_EQ(watcher->finished, 0);
    EXPECT_TRUE(done.empty());
    // The episode is let go with its queue, which cancels the segment it had under way: once it
    // is gone nothing can ask for a later segment, whenever the held answer comes.
    ASSERT_TRUE(runUntil([&] { return downloader.expired(); }));
    server.release();
    platform::MainLoop::drain();
    EXPECT_EQ(server.count("/full/seg3.ts"), 0);
    EXPECT_EQ(rows(*v, "1"), 1);
    EXPECT_EQ(rows(*v, "0"), 3);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->status(), 0);
    const std::string seg0 = MD5::MD5Hash(server.url("/full/seg0.ts"));
    EXPECT_EQ(digest(dir + "/" + seg0 + ".ts"), MD5::MD5Hash(bodies[0]));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/" + seg1 + ".ts.download")));
    EXPECT_EQ(playlist(*v).find("#EXT-X-ENDLIST"), std::string::npos);

    server.put("/full/seg2.ts", bodies[2]);
    control().addDownloadWithM3u8Md5(key(*v));
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    EXPECT_EQ(server.count("/full/seg0.ts"), 1);
    EXPECT_EQ(digest(dir + "/" + seg1 + ".ts"), MD5::MD5Hash(bodies[1]));
    EXPECT_NE(playlist(*v).find("#EXT-X-ENDLIST"), std::string::npos);
}

} // namespace
