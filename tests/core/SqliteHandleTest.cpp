/*
 * Tests SqliteHandle, the store that keeps downloaded episodes (VIDEOS), their segments (TSFILES)
 * and viewing history (VIEW_HISTORY) in one SQLite database. Each test opens a fresh database in a
 * temporary folder. Episodes are keyed by CommonFunction::m3u8MD5 of video id, site and number,
 * and segments by the MD5 of their URL. The segment rows added by cachedTs and marked done by
 * updateTs or updateMp4Ts drive the size estimates, completion checks and folder lists. A callback
 * set with setMp4SizeProvider supplies sizes for running MP4 episodes and is cleared after each
 * test.
 */
#include "core/SqliteHandle.h"
#include "core/CommonFunction.h"
#include "core/MD5.h"
#include "platform/foundation/Paths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <filesystem>
#include <regex>
#include <thread>

#include <sqlite3.h>

namespace {

// Builds an episode with every text field taken from its arguments; the m3u8UrlMd5 set here is not
// the stored key, since the store derives the key from id, site and number.
std::shared_ptr<VideoCached> episode(const std::string& vid, const std::string& site,
                                     const std::string& number, bool mp4 = false) {
    auto v = std::make_shared<VideoCached>();
    v->setVideoid(vid);
    v->setSite(site);
    v->setNumber(number);
    v->setVideoTitle("标题" + vid);
    v->setNumberTitle("第" + number + "集");
    v->setM3u8Url("http://media/" + vid + "/" + number + ".m3u8");
    v->setPlayUrl("http://page/" + vid);
    v->setIsMp4(mp4);
    v->setM3u8UrlMd5("not used");
    return v;
}

// Gives n segment URLs, prefix0.ts through prefix(n-1).ts, in order.
std::vector<std::string> urls(const std::string& prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(prefix + std::to_string(i) + ".ts");
    return out;
}

class SqliteHandleTest : public ::testing::Test {
  protected:
    // initDatabaseAt points the shared connection at this test's own file, so rows from earlier
    // tests are not seen.
    void SetUp() override { SqliteHandle::initDatabaseAt(dir.file("database.sqlite3")); }
    // Clearing the provider keeps a callback that captures this test's locals from being called in
    // later tests.
    void TearDown() override { SqliteHandle::setMp4SizeProvider(nullptr); }

    // Marks the first `done` segments done with `bytes` each.
    void finish(const std::vector<std::string>& list, int done, std::int64_t bytes) {
        // Segments are looked up by the MD5 of their URL, the key TSFILES uses.
        for (int i = 0; i < done; ++i)
            SqliteHandle::updateTs(MD5::MD5Hash(list[i]), bytes);
    }

    support::TempDir dir;
};

TEST_F(SqliteHandleTest, SchemaIsCreatedAsWrittenAndSurvivesReopening) {
    const std::pair<const char*, const char*> tables[] = {
        {"VIDEOS",
         "CREATE TABLE VIDEOS (m3u8UrlMd5 CHAR(32) PRIMARY KEY,videoid CHAR(255),videoTitle CHAR(255),"
         "number CHAR(255),numberTitle VARCHAR(255),site VARCHAR(255),m3u8Url TEXT,playUrl TEXT, poster "
         "VARCHAR(255), lastUpdateTime CHAR(255),status INTEGER, VIDEO_IS_MP4 INTEGER, VIDEO_SIZE INTEGER)"},
        {"TSFILES",
         "CREATE TABLE TSFILES (tsUrlMd5 CHAR(32) PRIMARY KEY,m3u8UrlMd5 CHAR(32),tsUrl TEXT,tsFileSize "
         "INTEGER,startedTime CHAR(255),finishedTime CHAR(255),status INTEGER)"},
        {"VIEW_HISTORY",
         "CREATE TABLE VIEW_HISTORY (m3u8Md5 CHAR(32) PRIMARY KEY, videoid CHAR(255), videoTitle "
         "VARCHAR(255), number CHAR(255), numberTitle VARCHAR(255), site VARCHAR(255), isLocal "
         "INTEGER, isMp4 INTEGER, isPage INTEGER, playTime REAL, viewTime CHAR(255))"},
    };
    // A row is written before reopening, so the count of 1 afterwards shows that reopening keeps
    // the existing tables and rows.
    SqliteHandle::cachedVideo(*episode("1", "s", "1"));
    SqliteHandle::initDatabaseAt(dir.file("database.sqlite3"));
    // sqlite_master keeps each table's CREATE statement exactly as written, so comparing the text
    // pins the schema down to its spaces.
    for (const auto& [name, sql] : tables) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(SqliteHandle::database(), "SELECT sql FROM sqlite_master WHERE name=?",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), sql);
        sqlite3_finalize(st);
    }
    EXPECT_EQ(SqliteHandle::allDownloadVideosCount(std::nullopt), 1);

    // Without a path, initDatabase uses database.sqlite3 in the documents folder and creates the
    // file.
    SqliteHandle::initDatabase();
    EXPECT_EQ(SqliteHandle::dataFilePath(), platform::Paths::documents() + "/database.sqlite3");
    EXPECT_TRUE(std::filesystem::exists(SqliteHandle::dataFilePath()));
}

TEST_F(SqliteHandleTest, CachedEpisodeIsKeyedByItsIdsAndReplacedAsPending) {
    // A site containing a quote must be stored and matched as written, and a size over 32 bits
    // must come back whole.
    auto v = episode("9", "site'1", "3", true);
    v->setFilesize(3'000'000'000LL);
    SqliteHandle::cachedVideo(*v);
    // The key is computed from the number 3, matching the episode's number text "3".
    const std::string key = CommonFunction::m3u8MD5("9", "site'1", 3);
    auto read = SqliteHandle::selectCachedByM3u8Md5(key);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->site(), "site'1");
    EXPECT_EQ(read->filesize(), 3'000'000'000LL);
    EXPECT_EQ(read->status(), 0);
    EXPECT_TRUE(read->isMp4());
    EXPECT_EQ(read->poster(), std::nullopt);
    // The stored key is not read back into the model's m3u8UrlMd5 field.
    EXPECT_EQ(read->m3u8UrlMd5(), std::nullopt);
    EXPECT_TRUE(SqliteHandle::videoIsMp4(key));
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5("not used"), nullptr);

    // updateVideos marks the episode done with status 1 and stamps lastUpdateTime as UTC text in
    // whole seconds.
    SqliteHandle::updateVideos(key);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key)->status(), 1);
    auto listed = SqliteHandle::downloadVideosByViewId("9", true).videos;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(std::regex_match(*listed[0]->lastUpdateTime(),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000)")))
        << *listed[0]->lastUpdateTime();
    // Caching the same episode again replaces the row and sets its status back to 0.
    SqliteHandle::cachedVideo(*v);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key)->status(), 0);
    // true counts finished episodes and false unfinished ones; no argument counts all.
    EXPECT_EQ(SqliteHandle::allDownloadVideosCount(true), 0);
    EXPECT_EQ(SqliteHandle::allDownloadVideosCount(false), 1);
}

TEST_F(SqliteHandleTest, EstimatedSizes) {
    const std::string key = CommonFunction::m3u8MD5("1", "s", 1);
    const auto list = urls("http://m/a", 10);
    // Ten pending segments; with none done the size estimate is 0, because it is scaled up from
    // the done ones.
    SqliteHandle::cachedTs(list, key);
    EXPECT_EQ(SqliteHandle::videoFileSize(key), 0); // nothing done yet
    finish(list, 4, 1'000'000);
    // With 4 of 10 done at 1,000,000 bytes each, the estimate scales the done bytes to all
    // segments, 4,000,000 × 10 / 4 = 10,000,000, while the completed size is the done bytes alone,
    // 4,000,000.
    EXPECT_EQ(SqliteHandle::videoFileSize(key), 10'000'000);
    EXPECT_EQ(SqliteHandle::videoFileCompletedSize(key, "1"), 4'000'000);
    // Status "0" counts pending and "1" done segments of the episode; the id and number may be
    // passed as text or as numbers.
    EXPECT_EQ(SqliteHandle::tsCountByStatus("0", "1", "s", 1), 6);
    EXPECT_EQ(SqliteHandle::tsCountByStatus("1", std::string("1"), "s", "1"), 4);
    // Totals past 32 bits stay exact.
    finish(list, 10, 600'000'000);
    EXPECT_EQ(SqliteHandle::videoFileSize(key), 6'000'000'000LL);
    // With all ten done, the episode counts as complete.
    EXPECT_TRUE(SqliteHandle::completedByVideo("1", "s", 1));
}

TEST_F(SqliteHandleTest, SegmentListsAreOrderedSharedAndReset) {
    const std::string a = CommonFunction::m3u8MD5("1", "s", 1);
    const std::string b = CommonFunction::m3u8MD5("1", "s", 2);
    // An episode with no segment rows counts as complete.
    EXPECT_TRUE(SqliteHandle::completedByVideo("1", "s", 1)); // no rows at all
    const std::vector<std::string> list = {"http://m/z.ts", "http://m/a.ts", "http://m/m.ts"};
    SqliteHandle::cachedTs(list, a);
    EXPECT_FALSE(SqliteHandle::completedByVideo("1", "s", 1));
    // Rows come back in the listed order z, a, m, not sorted by URL.
    auto rows = SqliteHandle::tsByM3u8Md5(a);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i].url, list[i]);

    finish(list, 3, 10);
    EXPECT_EQ(SqliteHandle::tsByM3u8Md5(a)[0].status, 1);
    SqliteHandle::cachedTs({list[1]}, b); // the shared segment moves to b, pending again
    EXPECT_EQ(SqliteHandle::tsByM3u8Md5(a).size(), 2u);
    ASSERT_EQ(SqliteHandle::tsByM3u8Md5(b).size(), 1u);
    EXPECT_EQ(SqliteHandle::tsByM3u8Md5(b)[0].status, 0);
    SqliteHandle::cachedTs(list, a); // listing again resets to pending, size 0
    EXPECT_EQ(SqliteHandle::tsCountByStatus("0", "1", "s", 1), 3);
    EXPECT_EQ(SqliteHandle::videoFileCompletedSize(a, "1"), 0);

    // updateMp4Ts adds to a segment's size rather than replacing it, so 100 and then 50 gives 150.
    SqliteHandle::updateMp4Ts(MD5::MD5Hash(list[0]), 100);
    SqliteHandle::updateMp4Ts(MD5::MD5Hash(list[0]), 50);
    EXPECT_EQ(SqliteHandle::videoFileCompletedSize(a, "0"), 150);
}

TEST_F(SqliteHandleTest, EpisodeListsOrderTotalsAndMp4Sizes) {
    // The numbers are text, so the list sorts them as text: 1, 10, 2, 3.
    for (const char* n : {"2", "10", "1"})
        SqliteHandle::cachedVideo(*episode("7", "s", n));
    SqliteHandle::cachedVideo(*episode("7", "s", "3", true));
    SqliteHandle::cachedVideo(*episode("8", "s", "1"));
    const auto seg = urls("http://m/7-1-", 4);
    SqliteHandle::cachedTs(seg, CommonFunction::m3u8MD5("7", "s", 1));
    finish(seg, 2, 4096);
    std::vector<std::string> asked;
    SqliteHandle::setMp4SizeProvider([&](const std::string& site, const std::string& vid,
                                         const std::string& number, bool completed) -> std::int64_t {
        asked.push_back(site + "/" + vid + "/" + number + (completed ? "/done" : "/running"));
        // Calling back into the store from the registry must not deadlock.
        SqliteHandle::allDownloadVideosCount(std::nullopt);
        return 10240;
    });

    auto list = SqliteHandle::downloadVideosByViewId("7", false);
    std::vector<std::string> numbers;
    for (const auto& v : list.videos)
        numbers.push_back(*v->number());
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "10", "2", "3"}));
    EXPECT_EQ(list.videocount, 4);
    EXPECT_EQ(list.videos[0]->filesize(), 16384); // 2 done of 4096, 2 pending
    EXPECT_EQ(list.videos[0]->completedsize(), 8192);
    EXPECT_EQ(list.videos[3]->completedsize(), 10240); // from the registry
    // Only the MP4 episode, number 3, is looked up, as running; the other episodes take their
    // sizes from their segments.
    EXPECT_EQ(asked, (std::vector<std::string>{"s/7/3/running"}));
    // videofilesize sums the completed sizes divided by 1024, so 8192 gives 8 and 10240 gives 10.
    EXPECT_EQ(list.videofilesize, 8 + 10);
    EXPECT_EQ(list.videos[0]->poster(), ""); // NULL poster reads as the empty text
    // Pending segments make the first episode downloading and not completed.
    EXPECT_TRUE(list.videos[0]->isDownloading());
    EXPECT_FALSE(list.videos[0]->completed());

    // With no id, every episode is listed, five here; true asks for finished ones, of which there
    // are none yet; the quoted id matches nothing.
    EXPECT_EQ(SqliteHandle::downloadVideosByViewId(std::nullopt, false).videocount, 5);
    EXPECT_EQ(SqliteHandle::downloadVideosByViewId("7", true).videocount, 0);
    EXPECT_EQ(SqliteHandle::downloadVideosByViewId("7' OR '1'='1", false).videocount, 0);
}

TEST_F(SqliteHandleTest, FoldersCompletionAndRemoval) {
    // Episode 1/1 gives its folder a poster, while video 4 has none.
    auto older = episode("1", "s", "1");
    older->setPoster("http://p/1.jpg");
    SqliteHandle::cachedVideo(*older);
    SqliteHandle::cachedVideo(*episode("1", "s", "2"));
    SqliteHandle::cachedVideo(*episode("2", "s", "1"));
    SqliteHandle::cachedVideo(*episode("3", "s", "1", true));
    SqliteHandle::cachedVideo(*episode("4", "s", "1"));
    const std::string key21 = CommonFunction::m3u8MD5("2", "s", 1);
    const auto seg = urls("http://m/2-", 3);
    SqliteHandle::cachedTs(seg, key21);
    finish(seg, 1, 5);

    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // time texts have whole seconds
    SqliteHandle::cachedVideo(*episode("1", "s", "3"));           // title 1 changed last
    // completedBySite marks episode 2/1 done and drops its pending segments, keeping only the one
    // that is done.
    SqliteHandle::completedBySite("s", "2", "1");
    EXPECT_EQ(SqliteHandle::tsByM3u8Md5(key21).size(), 1u); // pending segments dropped
    const std::string key31 = CommonFunction::m3u8MD5("3", "s", 1);
    SqliteHandle::cachedTs({"http://m/3.mp4"}, key31);
    // completedMp4 stores the final size on the episode and marks its single segment done.
    SqliteHandle::completedMp4(key31, 3'500'000'000LL);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key31)->filesize(), 3'500'000'000LL);
    EXPECT_EQ(SqliteHandle::tsByM3u8Md5(key31)[0].status, 1);

    // Folders group episodes by video id: videos 2 and 3 are done, while 1, with three episodes,
    // and 4 are running, ordered by newest change first.
    auto done = SqliteHandle::allVideoFolders(true);
    ASSERT_EQ(done.size(), 2u);
    auto running = SqliteHandle::allVideoFolders(false);
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0]->videoId(), "1");
    EXPECT_EQ(running[0]->subCount(), 3);
    EXPECT_EQ(running[1]->videoId(), "4");
    EXPECT_EQ(running[1]->poster(), ""); // none stored

    // Removing an episode also removes its segment rows.
    SqliteHandle::removeVideoBySite("s", "2", 1);
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(key21), nullptr);
    EXPECT_TRUE(SqliteHandle::tsByM3u8Md5(key21).empty());
    // The quoted site matches no row, so the five remaining episodes stay.
    SqliteHandle::removeVideoBySite("s' OR '1'='1", "1", "1");
    EXPECT_EQ(SqliteHandle::allDownloadVideosCount(std::nullopt), 5);
}

TEST_F(SqliteHandleTest, ViewingHistory) {
    // The entries differ in key, video, site and view time so that the queries below can tell them
    // apart.
    auto history = [](const char* key, const char* vid, const char* site, const char* time, float position) {
        VideoHistory h;
        h.setM3u8Md5(std::string(key));
        h.setVideoid(std::string(vid));
        h.setSite(std::string(site));
        h.setViewTime(std::string(time));
        h.setPlaytime(position);
        h.setIsLocal(true);
        return h;
    };
    SqliteHandle::addHistory(history("k1", "v", "s1", "2024-01-01 10:00:00", 75.9f));
    SqliteHandle::addHistory(history("k2", "v", "s1", "2024-01-02 10:00:00", 12));
    SqliteHandle::addHistory(history("k3", "v", "s2", "2024-01-03 10:00:00", 0));
    SqliteHandle::addHistory(history("k4", "w", "s1", "2024-01-04 10:00:00", 0));

    auto all = SqliteHandle::historyList();
    ASSERT_EQ(all.size(), 4u);
    // historyList puts the newest view time first; playtime is kept as a whole number, so 75.9
    // reads back as 75.
    EXPECT_EQ(all[0]->m3u8Md5(), "k4");
    EXPECT_EQ(all[3]->playtime(), 75.0f);
    EXPECT_TRUE(all[3]->isLocal());
    EXPECT_EQ(all[3]->number(), std::nullopt);

    // A query by video and site returns the newest match, k2 over k1, and a query by key alone
    // finds that row.
    EXPECT_EQ(SqliteHandle::queryHistory(std::nullopt, "v", "s1")->m3u8Md5(), "k2");
    EXPECT_EQ(SqliteHandle::queryHistory("k1", std::nullopt, std::nullopt)->playtime(), 75.0f);

    // Positions beyond the column's integers are stored at its ends; no number is stored as 0.
    const std::pair<float, float> extremes[] = {{1e30f, 9.223372e18f},
                                                {-1e30f, -9.223372e18f},
                                                {std::numeric_limits<float>::infinity(), 9.223372e18f},
                                                {std::nanf(""), 0.0f}};
    for (const auto& [position, stored] : extremes) {
        // The same key kx is used each time, so each addition replaces the one before.
        SqliteHandle::addHistory(history("kx", "v", "s1", "2024-01-01 10:00:00", position));
        EXPECT_FLOAT_EQ(SqliteHandle::queryHistory("kx", std::nullopt, std::nullopt)->playtime(), stored)
            << position;
    }
    SqliteHandle::removeHistory("kx");
    // Every given condition must match, so k1, which belongs to video v, is not found when asking
    // for w; with no conditions the newest entry comes back.
    EXPECT_EQ(SqliteHandle::queryHistory("k1", "w", std::nullopt), nullptr);
    EXPECT_EQ(SqliteHandle::queryHistory(std::nullopt, std::nullopt, std::nullopt)->m3u8Md5(), "k4");

    SqliteHandle::removeHistory("k2");
    EXPECT_EQ(SqliteHandle::historyList().size(), 3u);
    // Passing no key removes every entry.
    SqliteHandle::removeHistory(std::nullopt);
    EXPECT_TRUE(SqliteHandle::historyList().empty());
}

TEST_F(SqliteHandleTest, SegmentListTransactionIsNotJoinedByOtherThreads) {
    const std::string key = CommonFunction::m3u8MD5("1", "s", 1);
    // 3000 segments keep cachedTs writing long enough for the other thread's history writes to
    // overlap it, and both counts must still come out complete.
    const auto list = urls("http://m/big-", 3000);
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            VideoHistory h;
            h.setM3u8Md5("h" + std::to_string(i));
            SqliteHandle::addHistory(h);
        }
    });
    SqliteHandle::cachedTs(list, key);
    writer.join();
    EXPECT_EQ(SqliteHandle::tsByM3u8Md5(key).size(), 3000u);
    EXPECT_EQ(SqliteHandle::historyList().size(), 200u);
}

TEST_F(SqliteHandleTest, UnusableConnectionGivesEmptyResults) {
    // The folder does not exist, so opening fails and database() is null; each later call then
    // gives an empty or default result, and completedByVideo reports true, as it does for no rows.
    SqliteHandle::initDatabaseAt(dir.file("missing-folder/database.sqlite3"));
    EXPECT_EQ(SqliteHandle::database(), nullptr);
    SqliteHandle::cachedVideo(*episode("1", "s", "1"));
    SqliteHandle::cachedTs({"http://m/a.ts"}, "k");
    EXPECT_EQ(SqliteHandle::selectCachedByM3u8Md5(CommonFunction::m3u8MD5("1", "s", 1)), nullptr);
    EXPECT_EQ(SqliteHandle::allDownloadVideosCount(std::nullopt), 0);
    EXPECT_TRUE(SqliteHandle::historyList().empty());
    EXPECT_TRUE(SqliteHandle::completedByVideo("1", "s", 1));
    EXPECT_EQ(SqliteHandle::downloadVideosByViewId(std::nullopt, true).videocount, 0);
}

} // namespace
