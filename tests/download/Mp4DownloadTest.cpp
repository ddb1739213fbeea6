#include "DownloadFixture.h"

#include "core/MD5.h"

namespace {

using Mp4 = DownloadTest;

std::string finalPath(const VideoCached& v) {
    return DownloadTest::folder(v) + "/" + DownloadTest::key(v) + ".mp4";
}

// An MP4 episode of `size` bytes, paused with `partial` in its temporary file.
void pausedMp4(VideoCached& v, std::int64_t size, const std::string& partial) {
    v.setFilesize(size);
    SqliteHandle::cachedVideo(v);
    SqliteHandle::cachedTs({*v.m3u8Url()}, DownloadTest::key(v));
    std::filesystem::create_directories(DownloadTest::folder(v));
    std::ofstream(finalPath(v) + ".download.mp4", std::ios::binary) << partial;
}

TEST_F(Mp4, ProbesTheSizeAndDownloadsTheFile) {
    const std::string film = EpisodeServer::randomBytes(300000, 11);
    server.put("/film.mp4", film);
    // The redirect carries a page of its own: the probe reads the size of the final answer.
    ServedFile moved{"<html>" + std::string(4000, 'm') + "</html>"};
    moved.location = "/film.mp4";
    server.put("/go", moved);
    auto v = video(server.url("/go"), "1", true);
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    EXPECT_EQ(digest(finalPath(*v)), MD5::MD5Hash(film));
    EXPECT_FALSE(std::filesystem::exists(finalPath(*v) + ".download.mp4"));
    auto row = SqliteHandle::selectCachedByM3u8Md5(key(*v));
    EXPECT_EQ(row->status(), 1);
    EXPECT_EQ(row->filesize(), 300000);
    EXPECT_EQ(rows(*v, "1"), 1);
    EXPECT_FALSE(registered(*v));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0]->isMp4()); // the notification carries the whole record
    EXPECT_EQ(done[0]->m3u8UrlMd5(), key(*v));
    EXPECT_EQ(control().mp4CompletedSize("siteA", "900", "1", true), 300000);
    EXPECT_EQ(control().mp4CompletedSize("siteA", "900", "1", false), 0);

    // The probe and the download both follow the redirect.
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].path, "/film.mp4");
    EXPECT_EQ(seen[1].headers.at("user-agent"), VideoDownloader::kProbeUserAgent);
    EXPECT_EQ(seen[3].path, "/film.mp4");
    EXPECT_EQ(seen[3].headers.at("user-agent"), VideoDownloader::kMediaUserAgent);
    EXPECT_EQ(seen[3].headers.at("accept-encoding"), "identity");
}

// A server that compresses what it may: the probe asks for the size of the file as stored.
TEST_F(Mp4, ProbeReadsTheUncompressedSize) {
    std::string film;
    while (film.size() < 200000)
        film += "frame " + std::to_string(film.size()) + "\n";
    ServedFile text{film};
    text.type = "text/plain"; // a type the server compresses when asked
    server.put("/plain.mp4", text);
    auto v = video(server.url("/plain.mp4"), "1", true);
    EXPECT_EQ(add(v), std::nullopt);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->filesize(),
              static_cast<std::int64_t>(film.size()));
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    EXPECT_EQ(digest(finalPath(*v)), MD5::MD5Hash(film));
    EXPECT_EQ(server.seen()[0].headers.at("accept-encoding"), "identity");
}

// A paused download resumes from its temporary file: by byte range when the server allows it,
// from the start when it answers the whole file.
TEST_F(Mp4, ResumesFromTheTemporaryFile) {
    for (int kind : {206, 200, 416}) {
        SCOPED_TRACE(kind);
        const bool honour = kind != 200;
        const std::string number = std::to_string(kind);
        const size_t kept = kind == 416 ? 200000 : 80000; // 416: the temporary is already whole
        const std::string film = EpisodeServer::randomBytes(200000, kind);
        const std::string path = "/resume-" + number + ".mp4";
        server.put(path, ServedFile{film, 200, honour});
        auto v = video(server.url(path), number, true);
        pausedMp4(*v, static_cast<std::int64_t>(film.size()), film.substr(0, kept));
        EXPECT_EQ(control().mp4CompletedSize("siteA", "900", number, false), static_cast<std::int64_t>(kept));
        control().addDownloadWithM3u8Md5(key(*v));
        ASSERT_TRUE(registered(*v));
        ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
        EXPECT_EQ(digest(finalPath(*v)), MD5::MD5Hash(film));
        EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->status(), 1);
        auto seen = server.seen();
        ASSERT_FALSE(seen.empty());
        // No size probe: the row has the size.
        EXPECT_EQ(server.count(path), 1);
        EXPECT_EQ(seen.back().headers.at("range"), "bytes=" + std::to_string(kept) + "-");
    }
    EXPECT_EQ(done.size(), 3u);
}

TEST_F(Mp4, ErrorPageIsNoFinishedFilm) {
    const std::string film = EpisodeServer::randomBytes(50000, 31);
    server.put("/err.mp4", film);
    auto v = video(server.url("/err.mp4"), "1", true);
    pausedMp4(*v, 50000, film.substr(0, 1000));
    server.put("/err.mp4", ServedFile{"<html>busy</html>", 503});
    control().addDownloadWithM3u8Md5(key(*v));
    auto watcher = std::make_shared<Watcher>();
    control().downloadVideos().at(key(*v))->setDelegate(watcher);
    ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
    EXPECT_EQ(watcher->failed, 1);
    EXPECT_EQ(watcher->finished, 0);
    EXPECT_FALSE(std::filesystem::exists(finalPath(*v)));
    EXPECT_EQ(digest(finalPath(*v) + ".download.mp4"),
              MD5::MD5Hash(film.substr(0, 1000))); // kept for a resume
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->status(), 0);
    EXPECT_TRUE(done.empty());
}

// The server's file may have changed size since the probe. A body that arrived whole by its own
// answer finishes the episode with the new size; a partial file that does not fit the server's
// file is dropped, and the next resume probes the size again.
TEST_F(Mp4, ServerSizeOtherThanStoredFollowsTheServer) {
    const std::string film = EpisodeServer::randomBytes(50000, 41);
    struct Case {
        const char* name;
        std::string served;
        bool ranges;
        size_t kept;
    } cases[] = {
        {"longer, by range", film + "tail", true, 1000},
        {"longer, whole", film + "tail", false, 1000},
        {"shorter, by range", film.substr(0, 40000), true, 1000},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = std::to_string(++n);
        const std::string path = "/sized-" + number + ".mp4";
        server.put(path, ServedFile{c.served, 200, c.ranges});
        auto v = video(server.url(path), number, true);
        pausedMp4(*v, 50000, c.served.substr(0, c.kept));
        control().addDownloadWithM3u8Md5(key(*v));
        ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
        EXPECT_EQ(digest(finalPath(*v)), MD5::MD5Hash(c.served));
        auto row = SqliteHandle::selectCachedByM3u8Md5(key(*v));
        EXPECT_EQ(row->status(), 1);
        EXPECT_EQ(row->filesize(), static_cast<std::int64_t>(c.served.size()));
    }
    EXPECT_EQ(done.size(), 3u);

    // More is downloaded than the server's file now holds: nothing of it can be trusted.
    const std::string shrunk = film.substr(0, 40000);
    server.put("/shrunk.mp4", shrunk);
    auto v = video(server.url("/shrunk.mp4"), "9", true);
    pausedMp4(*v, 50000, film.substr(0, 45000));
    control().addDownloadWithM3u8Md5(key(*v));
    auto watcher = std::make_shared<Watcher>();
    control().downloadVideos().at(key(*v))->setDelegate(watcher);
    ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
    EXPECT_EQ(watcher->failed, 1);
    EXPECT_FALSE(std::filesystem::exists(finalPath(*v) + ".download.mp4"));
    EXPECT_FALSE(std::filesystem::exists(finalPath(*v)));
    const int requestsBefore = server.count("/shrunk.mp4");
    control().addDownloadWithM3u8Md5(key(*v));
    ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
    EXPECT_EQ(digest(finalPath(*v)), MD5::MD5Hash(shrunk));
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->filesize(), 40000);
    auto seen = server.seen();
    ASSERT_EQ(server.count("/shrunk.mp4"), requestsBefore + 2); // a probe, then the whole file
    EXPECT_EQ(seen[seen.size() - 2].headers.at("user-agent"), VideoDownloader::kProbeUserAgent);
    EXPECT_EQ(seen.back().headers.count("range"), 0u);
}

// A running download cancelled and added again in one turn of the main loop: the new request must
// not measure or open the temporary file before the cancelled one has closed it.
TEST_F(Mp4, CancelAndReAddInOneTurnKeepsTheFileWhole) {
    const std::string film = EpisodeServer::randomBytes(1200000, 51);
    ServedFile slow{film};
    slow.chunkDelayMs = 10;
    slow.chunkBytes = 20000;
    server.put("/slow.mp4", slow);
    auto v = video(server.url("/slow.mp4"), "1", true);
    pausedMp4(*v, static_cast<std::int64_t>(film.size()), "");
    const std::string temporary = finalPath(*v) + ".download.mp4";
    control().addDownloadWithM3u8Md5(key(*v));
    for (int round = 0; round < 8 && registered(*v); ++round) {
        const auto before = DownloadControl::fileSizeAtPath(temporary);
        runUntil([&] { return DownloadControl::fileSizeAtPath(temporary) > before + 50000 || !registered(*v); });
        control().addDownloadWithM3u8Md5(key(*v)); // cancels the running download first
    }
    ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
    EXPECT_EQ(digest(finalPath(*v)), MD5::MD5Hash(film));
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->status(), 1);
    EXPECT_GT(server.count("/slow.mp4"), 3);
}

TEST_F(Mp4, ProbeWithoutSizeReportsCodeTwo) {
    server.put("/missing-size.mp4", ServedFile{"", 200});
    for (const char* path : {"/absent.mp4", "/missing-size.mp4"}) {
        auto v = video(server.url(path), path[1] == 'a' ? "1" : "2", true);
        auto error = add(v);
        ASSERT_TRUE(error) << path;
        EXPECT_EQ(error->code, 2);
        EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v)), nullptr);
    }
}

TEST_F(Mp4, FinishingEarlyMovesTheTemporaryIntoPlace) {
    auto v = video(server.url("/x.mp4"), "1", true);
    pausedMp4(*v, 5000, std::string(1234, 'x'));
    control().completedMp4BySite("siteA", "900", "1");
    EXPECT_EQ(DownloadControl::fileSizeAtPath(finalPath(*v)), 1234);
    auto row = SqliteHandle::selectCachedByM3u8Md5(key(*v));
    EXPECT_EQ(row->status(), 1);
    EXPECT_EQ(row->filesize(), 1234);
    EXPECT_EQ(rows(*v, "1"), 1);
}

} // namespace
