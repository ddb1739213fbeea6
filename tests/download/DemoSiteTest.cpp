// Downloads from the demo source site: its master playlist with three definitions, media
// playlists with absolute, root-relative and relative segments, MP4 files by byte ranges, and its
// fault switches.
#include "DownloadFixture.h"

#include "DemoSite.h"
#include "core/MD5.h"

#include <httplib.h>

namespace {

using Kind = demo::Fault::Kind;

// Each test gets the fixture's fresh data folder and database, plus a demo site serving the shared
// sample media from its own temporary folder.
class DemoSite : public DownloadTest {
  protected:
    void SetUp() override {
        DownloadTest::SetUp();
        op = startDemoSite(site.path());
    }
    void TearDown() override {
        DownloadTest::TearDown();
        // The base TearDown cancels all downloads before this line, so the site stops only after
        // nothing is downloading from it.
        op->stop();
    }

    // The first episode of a title on a site, as the picker would record it.
    std::shared_ptr<VideoCached> episodeOf(int titleId, const std::string& siteKey, bool mp4) {
        // The episode's "m3u8" field becomes the download address and the title id becomes the
        // videoid. The site is then set to siteKey in place of the fixture's "siteA", so key() and
        // folder() point at this site's place.
        auto detail = *op->catalogue().detail(std::to_string(titleId), op->addresses());
        auto v = video(firstEpisode(detail, siteKey)["m3u8"].get<std::string>(), "1", mp4,
                       std::to_string(titleId));
        v->setSite(siteKey);
        return v;
    }
    // The bytes the site serves at an address.
    std::string served(const std::string& url) {
        const size_t path = url.find('/', url.find("://") + 3);
        httplib::Client client(url.substr(0, path));
        auto res = client.Get(url.substr(path));
        // Any answer other than 200 yields a marker naming the address, so a digest check fails
        // visibly instead of comparing empty bodies.
        return res && res->status == 200 ? res->body : "<" + url + " not served>";
    }

    support::TempDir site{"demo-site"};
    std::unique_ptr<DemoOperator> op;
};

TEST_F(DemoSite, WholeEpisodeOfTheWidestDefinition) {
    auto v = episodeOf(2001, "lanting", false);
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));

    // Of the master's three definitions, only the 1080 media playlist may be fetched, and only
    // once.
    EXPECT_EQ(op->requestsTo("/320/index.m3u8").size(), 0u);
    EXPECT_EQ(op->requestsTo("/720/index.m3u8").size(), 0u);
    ASSERT_EQ(op->requestsTo("/1080/index.m3u8").size(), 1u);
    for (const auto& r : op->requestsTo(".ts")) {
        EXPECT_EQ(r.userAgent, VideoDownloader::kMediaUserAgent);
        EXPECT_EQ(r.acceptEncoding, "identity");
    }
    // Each stored segment file is named by the MD5 of its address and must hold exactly the bytes
    // the site serves there.
    auto segments = SqliteHandle::tsByM3u8Md5(key(*v));
    ASSERT_EQ(segments.size(), 3u);
    for (const auto& s : segments) {
        EXPECT_NE(s.url.find("/1080/"), std::string::npos) << s.url;
        EXPECT_EQ(digest(folder(*v) + "/" + MD5::MD5Hash(s.url) + ".ts"), MD5::MD5Hash(served(s.url)))
            << s.url;
    }
    const std::string text = playlist(*v);
    EXPECT_NE(text.find("#EXT-X-ENDLIST"), std::string::npos);
    // A finished playlist keeps no hidden "CUSTOMER" pairs and no VOD type line.
    EXPECT_EQ(text.find("CUSTOMER"), std::string::npos);
    EXPECT_EQ(text.find("#EXT-X-PLAYLIST-TYPE:VOD"), std::string::npos);
}

TEST_F(DemoSite, SegmentFaultFreesThePlaceAndResumeCompletes) {
    op->setFault(demo::Fault::segment(1, Kind::NotFound));
    auto v = episodeOf(2002, "lanting", false);
    EXPECT_EQ(add(v), std::nullopt);
    // With segment 1 failing, the download leaves the registry without any "download_done": one
    // row stays at status "0" and two reach "1".
    ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(rows(*v, "0"), 1);
    EXPECT_EQ(rows(*v, "1"), 2);

    op->clearFaults();
    op->clearRequests();
    // On resume, only seg001.ts is requested again, because the two segments already stored are
    // not fetched twice.
    control().addDownloadWithM3u8Md5(key(*v));
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    ASSERT_EQ(op->requestsTo(".ts").size(), 1u);
    EXPECT_NE(op->requestsTo(".ts")[0].path.find("seg001.ts"), std::string::npos);
    EXPECT_NE(playlist(*v).find("#EXT-X-ENDLIST"), std::string::npos);
}

// A connection dropped half way leaves the temporary file; the resume asks for the rest only.
TEST_F(DemoSite, Mp4DroppedHalfWayResumesByByteRange) {
    auto v = episodeOf(1002, "qingmu", true);
    // The test fetches the film itself before clearRequests, so that fetch is not counted among
    // the download's requests.
    const std::string film = served(*v->m3u8Url());
    op->setFault(demo::Fault::on(".mp4", Kind::Drop, 2)); // the size probe, then the download
    op->clearRequests();
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !registered(*v); }));
    EXPECT_TRUE(done.empty());
    const std::int64_t kept = control().mp4CompletedSize(*v->site(), *v->videoid(), "1", false);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<std::int64_t>(film.size()));

    control().addDownloadWithM3u8Md5(key(*v));
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    auto last = op->requestsTo(".mp4").back();
    // The resume asks only for the missing tail. For example, if kept is 1000, the header is
    // "bytes=1000-" and the site answers 206.
    EXPECT_EQ(last.range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(last.status, 206);
    EXPECT_EQ(digest(folder(*v) + "/" + key(*v) + ".mp4"), MD5::MD5Hash(film));
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key(*v))->filesize(),
              static_cast<std::int64_t>(film.size()));
}

} // namespace
