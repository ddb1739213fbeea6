/*
 * Keeps one process-wide SQLite connection in g_db and turns each store operation into a
 * parameterised statement run under storeLock(). The Statement wrapper prepares, binds, steps and
 * finalizes. When no connection is open or preparation fails, it yields no rows, which is why
 * callers get empty results rather than errors. Until initDatabaseAt opens a file, every query
 * returns its empty value and every write does nothing. Episodes in VIDEOS and their segments in
 * TSFILES share the m3u8UrlMd5 key. Download sizes come from TSFILES rows or, for MP4 episodes,
 * from the registered Mp4SizeProvider.
 */
#include "core/SqliteHandle.h"

#include "core/MD5.h"
#include "core/NumberRange.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Paths.h"

#include <cmath>
#include <mutex>

#include <sqlite3.h>

namespace {

// VIDEOS holds one row per episode keyed by m3u8UrlMd5; status is 0 while downloading and 1 once
// complete, and VIDEO_SIZE is written from the episode's filesize and again by completedMp4.
const char* const kCreateVideos =
    "CREATE TABLE IF NOT EXISTS VIDEOS (m3u8UrlMd5 CHAR(32) PRIMARY KEY,videoid CHAR(255),videoTitle "
    "CHAR(255),number CHAR(255),numberTitle VARCHAR(255),site VARCHAR(255),m3u8Url TEXT,playUrl TEXT, poster "
    "VARCHAR(255), lastUpdateTime CHAR(255),status INTEGER, VIDEO_IS_MP4 INTEGER, VIDEO_SIZE INTEGER);";
// TSFILES is keyed by the MD5 of the segment address alone, so the same address listed twice, even
// under another episode, occupies a single row.
const char* const kCreateTsFiles = "CREATE TABLE IF NOT EXISTS TSFILES (tsUrlMd5 CHAR(32) PRIMARY "
                                   "KEY,m3u8UrlMd5 CHAR(32),tsUrl TEXT,tsFileSize "
                                   "INTEGER,startedTime CHAR(255),finishedTime CHAR(255),status INTEGER);";
// Every per-episode count and segment list looks segments up by their episode's key.
const char* const kIndexTsFiles = "CREATE INDEX IF NOT EXISTS TSFILES_EPISODE ON TSFILES (m3u8UrlMd5);";
// VIEW_HISTORY keeps one row per caller-supplied episode key; playTime is written as whole
// seconds.
const char* const kCreateHistory =
    "CREATE TABLE IF NOT EXISTS VIEW_HISTORY (m3u8Md5 CHAR(32) PRIMARY KEY, videoid CHAR(255), videoTitle "
    "VARCHAR(255), number CHAR(255), numberTitle VARCHAR(255), site VARCHAR(255), isLocal INTEGER, isMp4 "
    "INTEGER, "
    "isPage INTEGER, playTime REAL, viewTime CHAR(255));";

// historyFromRow reads these columns by index, so the two must change together.
const char* const kHistoryColumns = "select m3u8Md5 ,videoid ,videoTitle ,number, numberTitle, site, "
                                    "isLocal, isMp4, isPage, playTime, viewTime "
                                    "from VIEW_HISTORY";

// Read-write, create, serialized ("full mutex"), auto-proxy locking.
constexpr int kOpenFlags = 0x10026;

// Null until an open succeeds; every Statement built while it is null yields nothing.
sqlite3* g_db = nullptr;
// Read and written only under storeLock(); downloadVideosByViewId copies it so the call can happen
// after the lock is released.
SqliteHandle::Mp4SizeProvider g_mp4SizeProvider;

// One lock per store operation; recursive because some operations are built from others.
std::recursive_mutex& storeLock() {
    // A function-local static is built on first use; downloadVideosByViewId, for one, calls
    // videoFileSize and videoFileCompletedSize while already holding it.
    static std::recursive_mutex lock;
    return lock;
}

// The platform's default text of the current moment, in UTC, so that text order is time order.
std::string now() {
    return platform::defaultDateText(platform::epochNow());
}

// A prepared statement; a failed prepare leaves an empty statement that yields no rows.
class Statement {
  public:
    // Without a connection, preparation is skipped and stmt_ stays null, so bind, next and reset
    // do nothing.
    Statement(const std::string& sql) {
        if (g_db && sqlite3_prepare_v2(g_db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
            // Finalizing null is a no-op in SQLite, so this is harmless whatever the failed
            // prepare left behind, and nulling stmt_ keeps the destructor's finalize harmless too.
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }

    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes; callers bind temporaries such as now() and
        // MD5 results that are gone before the statement steps.
        if (stmt_)
            sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, const Text& text) {
        // An absent value is stored as SQL NULL, not as empty text.
        if (!text) {
            if (stmt_) sqlite3_bind_null(stmt_, index);
            return *this;
        }
        return bind(index, *text);
    }
    Statement& bind(int index, std::int64_t value) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }

    // True only while a row is available; SQLITE_DONE, an error and an unprepared statement all
    // end iteration.
    bool next() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    // Steps to completion: this performs a write and discards any rows a query would return.
    void run() {
        while (next()) {
        }
    }
    // Clearing the bindings as well as resetting means a parameter left unbound on the next use
    // reads NULL instead of the previous row's value.
    void reset() {
        if (!stmt_) return;
        sqlite3_clear_bindings(stmt_);
        sqlite3_reset(stmt_);
    }

    // NULL reads as absent.
    Text text(int column) const {
        // Called only after next() returned true, so the statement is on a row; the length comes
        // from sqlite3_column_bytes after sqlite3_column_text, so embedded NUL bytes are kept.
        const auto* p = sqlite3_column_text(stmt_, column);
        if (!p) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, column));
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Binds every value as text to parameters 1, 2, … in order, then runs the statement; used for
// writes whose inputs are all strings.
void exec(const std::string& sql, std::initializer_list<std::string> values) {
    Statement st(sql);
    int i = 1;
    for (const auto& v : values)
        st.bind(i++, v);
    st.run();
}

// The first column of the first row, or 0 when there is no row or no statement.
std::int64_t countOf(Statement& st) {
    return st.next() ? st.integer(0) : 0;
}

// Expects a row shaped like kHistoryColumns. playTime is read as an integer, so the position comes
// back in whole seconds, and any nonzero flag column reads as true.
std::shared_ptr<VideoHistory> historyFromRow(const Statement& st) {
    auto h = std::make_shared<VideoHistory>();
    h->setM3u8Md5(st.text(0));
    h->setVideoid(st.text(1));
    h->setVideoTitle(st.text(2));
    h->setNumber(st.text(3));
    h->setNumberTitle(st.text(4));
    h->setSite(st.text(5));
    h->setIsLocal(st.integer(6) != 0);
    h->setIsMp4(st.integer(7) != 0);
    h->setIsPage(st.integer(8) != 0);
    h->setPlaytime(static_cast<float>(st.integer(9)));
    h->setViewTime(st.text(10));
    return h;
}

} // namespace

void SqliteHandle::setMp4SizeProvider(Mp4SizeProvider provider) {
    // Held so that no reader copies the provider while it is being assigned; an empty provider
    // makes every MP4 file count as absent.
    std::lock_guard lock(storeLock());
    g_mp4SizeProvider = std::move(provider);
}

std::string SqliteHandle::dataFilePath() {
    return platform::Paths::documents() + "/database.sqlite3";
}

void SqliteHandle::initDatabase() {
    initDatabaseAt(dataFilePath());
}

void SqliteHandle::initDatabaseAt(const std::string& path) {
    std::lock_guard lock(storeLock());
    // Any earlier connection is closed and g_db cleared first, so a failed open below leaves no
    // connection rather than the old one.
    if (g_db) sqlite3_close_v2(g_db);
    g_db = nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr) != SQLITE_OK) {
        // The connection stays unusable: every later statement fails and yields its empty result.
        sqlite3_close_v2(db);
        return;
    }
    g_db = db;
    // Segment bookkeeping writes a row per finished segment on the main thread. A write-ahead log
    // with normal syncing keeps each write cheap and still loses nothing when the process dies;
    // only a power cut can drop the last few commits.
    sqlite3_exec(g_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    // Errors here are ignored; IF NOT EXISTS leaves the rows and index of an existing file
    // untouched when it is reopened.
    for (const char* sql : {kCreateVideos, kCreateTsFiles, kIndexTsFiles, kCreateHistory})
        sqlite3_exec(g_db, sql, nullptr, nullptr, nullptr);
}

sqlite3* SqliteHandle::database() {
    std::lock_guard lock(storeLock());
    return g_db;
}

// Replaces the shared pointer only; it neither closes the previous connection nor creates tables.
void SqliteHandle::setDatabase(sqlite3* db) {
    std::lock_guard lock(storeLock());
    g_db = db;
}

// --- VIDEOS

void SqliteHandle::cachedVideo(const VideoCached& video) {
    std::lock_guard lock(storeLock());
    // The key comes from videoid, site and number, with a missing one taken as empty text; the
    // video's own m3u8UrlMd5 field is not used.
    const std::string key = CommonFunction::m3u8MD5Text(
        video.videoid().value_or(""), video.site().value_or(""), video.number().value_or(""));
    // INSERT OR REPLACE overwrites any row with this key, so caching an episode again resets it to
    // pending (status 0) with a fresh lastUpdateTime.
    Statement st(
        "INSERT OR REPLACE INTO VIDEOS (m3u8UrlMd5, "
        "videoid,videoTitle,number,numberTitle,site,m3u8Url,playUrl,lastUpdateTime,status,VIDEO_IS_MP4,"
        "VIDEO_SIZE, poster) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
    // Parameter numbers follow the column list above, where poster comes last as 13, although the
    // table places it before lastUpdateTime.
    st.bind(1, key)
        .bind(2, video.videoid())
        .bind(3, video.videoTitle())
        .bind(4, video.number())
        .bind(5, video.numberTitle())
        .bind(6, video.site())
        .bind(7, video.m3u8Url())
        .bind(8, video.playUrl())
        .bind(9, now())
        .bind(10, std::int64_t{0})
        .bind(11, std::int64_t{video.isMp4() ? 1 : 0})
        .bind(12, video.filesize().value_or(0))
        .bind(13, video.poster());
    st.run();
}

// Null when no row has the key; the result's m3u8UrlMd5 and lastUpdateTime stay unset because they
// are not selected.
std::shared_ptr<VideoCached> SqliteHandle::selectCachedByM3u8Md5(const std::string& m3u8Md5) {
    std::lock_guard lock(storeLock());
    Statement st(
        "SELECT videoid,videoTitle,number,numberTitle,site,m3u8Url,playUrl,status,VIDEO_IS_MP4,VIDEO_SIZE,"
        "poster FROM VIDEOS WHERE m3u8UrlMd5=?");
    st.bind(1, m3u8Md5);
    if (!st.next()) return nullptr;
    auto v = std::make_shared<VideoCached>();
    v->setVideoid(st.text(0));
    v->setVideoTitle(st.text(1));
    v->setNumber(st.text(2));
    v->setNumberTitle(st.text(3));
    v->setSite(st.text(4));
    v->setM3u8Url(st.text(5));
    v->setPlayUrl(st.text(6));
    v->setStatus(st.integer(7));
    v->setIsMp4(st.integer(8) != 0);
    v->setFilesize(st.integer(9));
    v->setPoster(st.text(10));
    return v;
}

void SqliteHandle::updateVideos(const std::string& m3u8Md5) {
    std::lock_guard lock(storeLock());
    // The same completion step as completeWithDone, but the episode's segment rows are left as
    // they are.
    exec("UPDATE VIDEOS SET status=1,lastUpdateTime=? WHERE m3u8UrlMd5=?", {now(), m3u8Md5});
}

std::vector<std::shared_ptr<VideoFolder>> SqliteHandle::allVideoFolders(bool completed) {
    std::lock_guard lock(storeLock());
    std::vector<std::shared_ptr<VideoFolder>> folders;
    // One row per videoid among episodes in the requested status, where count is the number of
    // those episodes. Titles are ordered by their newest lastUpdateTime, which works because now()
    // text sorts as time. videoTitle and poster come from one row of each group.
    Statement st(
        "select videoid, videoTitle, poster, count(videoid) as count from VIDEOS where status=? group by "
        "videoid order by MAX(lastUpdateTime) desc");
    st.bind(1, std::int64_t{completed ? 1 : 0});
    while (st.next()) {
        auto f = std::make_shared<VideoFolder>();
        f->setVideoId(st.text(0));
        f->setVideoTitle(st.text(1));
        // An absent poster becomes empty text.
        f->setPoster(st.text(2).value_or(""));
        f->setSubCount(st.integer(3));
        folders.push_back(std::move(f));
    }
    return folders;
}

SqliteHandle::DownloadVideos SqliteHandle::downloadVideosByViewId(const std::optional<std::string>& videoId,
                                                                  bool completed) {
    DownloadVideos result;
    std::vector<std::shared_ptr<VideoCached>> mp4Rows;
    Mp4SizeProvider provider;
    {
        std::lock_guard lock(storeLock());
        // Copied under the lock so that it can be called after the lock is released.
        provider = g_mp4SizeProvider;
        std::string sql =
            "SELECT m3u8UrlMd5,videoid,number,numberTitle,site,m3u8Url,playUrl,lastUpdateTime,status,"
            "videoTitle,VIDEO_IS_MP4,VIDEO_SIZE, poster FROM VIDEOS where 1=1";
        // The filter is appended only when a video id is given, so the status parameter is number
        // 1 or 2, and i tracks which.
        if (videoId) sql += " and videoid=?";
        sql += " and status=? ORDER BY number";
        Statement st(sql);
        int i = 1;
        if (videoId) st.bind(i++, *videoId);
        st.bind(i, std::int64_t{completed ? 1 : 0});
        while (st.next()) {
            auto v = std::make_shared<VideoCached>();
            v->setM3u8UrlMd5(st.text(0));
            v->setVideoid(st.text(1));
            v->setNumber(st.text(2));
            v->setNumberTitle(st.text(3));
            v->setSite(st.text(4));
            v->setM3u8Url(st.text(5));
            v->setPlayUrl(st.text(6));
            v->setLastUpdateTime(st.text(7));
            v->setStatus(st.integer(8));
            v->setVideoTitle(st.text(9));
            v->setIsMp4(st.integer(10) != 0);
            // Poster is column 12; VIDEO_SIZE at column 11 is read only for MP4 rows below.
            v->setPoster(st.text(12).value_or(""));
            // Both flags mirror the requested state; the query already restricts rows to that
            // status.
            v->setCompleted(completed);
            v->setIsDownloading(!completed);
            // MP4 episodes take VIDEO_SIZE as their total and get downloaded bytes from the
            // provider afterwards; segmented episodes estimate both values from TSFILES.
            if (v->isMp4()) {
                v->setFilesize(st.integer(11));
                mp4Rows.push_back(v);
            } else {
                const std::string key = v->m3u8UrlMd5().value_or("");
                // These helpers take storeLock again while it is held here, which the recursive
                // mutex allows.
                v->setFilesize(videoFileSize(key));
                // Completed bytes count only the segments with status 1.
                v->setCompletedsize(videoFileCompletedSize(key, "1"));
            }
            result.videos.push_back(std::move(v));
        }
    }
    // The registry is asked outside the store's lock: it may take locks of its own.
    for (const auto& v : mp4Rows)
        v->setCompletedsize(provider ? provider(v->site().value_or(""), v->videoid().value_or(""),
                                                v->number().value_or(""), completed)
                                     : 0);
    // Totals cover every row, MP4 or segmented, with an absent completedsize counted as 0. Each
    // row is divided by 1024 before adding, so two rows of 600 bytes give 0 + 0 = 0, not 1200 /
    // 1024 = 1.
    for (const auto& v : result.videos) {
        result.videocount += 1;
        result.videofilesize += v->completedsize().value_or(0) / 1024;
    }
    return result;
}

void SqliteHandle::removeVideo(const std::string& m3u8Md5) {
    std::lock_guard lock(storeLock());
    // Segments go first, then the episode row; a key that matches nothing deletes nothing.
    exec("DELETE FROM TSFILES WHERE m3u8UrlMd5=?", {m3u8Md5});
    exec("DELETE FROM VIDEOS WHERE m3u8UrlMd5=?", {m3u8Md5});
}

void SqliteHandle::completeWithDone(const std::string& m3u8Md5) {
    std::lock_guard lock(storeLock());
    // Removing the pending rows makes tsCount(…, "0") return 0 and reduces videoFileSize to the
    // sum of the done segments.
    exec("DELETE FROM TSFILES WHERE m3u8UrlMd5=? AND status=0", {m3u8Md5});
    exec("UPDATE VIDEOS SET status=1,lastUpdateTime=? WHERE m3u8UrlMd5=?", {now(), m3u8Md5});
}

void SqliteHandle::completedMp4(const std::string& m3u8Md5, std::int64_t fileSize) {
    std::lock_guard lock(storeLock());
    // The episode and its segment rows share one timestamp.
    const std::string time = now();
    Statement st("UPDATE VIDEOS SET status=1,lastUpdateTime=?,VIDEO_SIZE=? WHERE m3u8UrlMd5=?");
    st.bind(1, time).bind(2, fileSize).bind(3, m3u8Md5);
    st.run();
    // Every segment row of the episode is marked done, and their sizes stay as updateMp4Ts
    // accumulated them.
    exec("UPDATE TSFILES SET status=1,finishedTime=? WHERE m3u8UrlMd5=?", {time, m3u8Md5});
}

std::int32_t SqliteHandle::allDownloadVideosCount(std::optional<bool> completed) {
    std::lock_guard lock(storeLock());
    std::string sql = "SELECT COUNT(1) AS count FROM VIDEOS";
    // With no filter, every row counts, including any with a status other than 0 or 1.
    if (completed) sql += *completed ? " WHERE status=1" : " WHERE status=0";
    Statement st(sql);
    return static_cast<std::int32_t>(countOf(st));
}

bool SqliteHandle::videoIsMp4(const std::string& m3u8Md5) {
    std::lock_guard lock(storeLock());
    Statement st("SELECT VIDEO_IS_MP4 FROM VIDEOS WHERE m3u8UrlMd5=?;");
    st.bind(1, m3u8Md5);
    // A missing row and any value other than 1 both read as not MP4.
    return st.next() && st.integer(0) == 1;
}

// --- TSFILES

void SqliteHandle::cachedTs(const std::vector<std::string>& urls, const std::string& m3u8Md5) {
    std::lock_guard lock(storeLock()); // held for the whole transaction
    Statement insert(
        "INSERT OR REPLACE INTO TSFILES (tsUrlMd5, "
        "m3u8UrlMd5,tsUrl,tsFileSize,startedTime,finishedTime,status) VALUES (?, ?, ?, ?, ?, ?, ?);");
    // Returning before BEGIN when the insert cannot be prepared avoids starting a transaction with
    // nothing to end it.
    if (!insert) return;
    // All rows of one listing share startedTime.
    const std::string time = now();
    // A single transaction makes the whole list one commit instead of one per segment, and the
    // lock held above keeps other operations' statements out of it.
    sqlite3_exec(g_db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
    for (const auto& url : urls) {
        // Because the row key is the MD5 of the address alone, a repeated address leaves one row,
        // and listing again replaces each row as pending with size 0.
        insert.bind(1, MD5::MD5Hash(url))
            .bind(2, m3u8Md5)
            .bind(3, url)
            .bind(4, std::int64_t{0})
            .bind(5, time)
            .bind(6, std::string())
            .bind(7, std::int64_t{0});
        // Each row is stepped once and its result ignored; the reset then clears the bindings
        // before the next address is bound.
        insert.next();
        insert.reset();
    }
    // Commits whatever rows were inserted.
    sqlite3_exec(g_db, "END TRANSACTION", nullptr, nullptr, nullptr);
}

std::vector<SqliteHandle::TsRecord> SqliteHandle::tsByM3u8Md5(const std::string& m3u8Md5) {
    std::lock_guard lock(storeLock());
    std::vector<TsRecord> rows;
    // Replacing a row gives it a new rowid, so rowid order is listing order.
    Statement st("SELECT tsUrl,status FROM TSFILES WHERE m3u8UrlMd5=? ORDER BY rowid");
    st.bind(1, m3u8Md5);
    while (st.next())
        rows.push_back({st.text(0).value_or(""), st.integer(1)});
    return rows;
}

// A key that matches no row changes nothing; the size replaces any stored size rather than adding
// to it.
void SqliteHandle::updateTs(const std::string& tsUrlMd5, std::int64_t contentLength) {
    std::lock_guard lock(storeLock());
    Statement st("UPDATE TSFILES SET status=1,finishedTime=?,tsFileSize=? WHERE tsUrlMd5=?");
    st.bind(1, now()).bind(2, contentLength).bind(3, tsUrlMd5);
    st.run();
}

// Each pair is {tsUrlMd5, byte count}; all rows share one finishedTime and commit together.
void SqliteHandle::updateTs(const std::vector<std::pair<std::string, std::int64_t>>& sizesByTsUrlMd5) {
    std::lock_guard lock(storeLock()); // held for the whole transaction
    Statement st("UPDATE TSFILES SET status=1,finishedTime=?,tsFileSize=? WHERE tsUrlMd5=?");
    // The same early return as in cachedTs, so no transaction is started without its end.
    if (!st) return;
    const std::string time = now();
    sqlite3_exec(g_db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
    for (const auto& [key, size] : sizesByTsUrlMd5) {
        st.bind(1, time).bind(2, size).bind(3, key);
        st.next();
        st.reset();
    }
    sqlite3_exec(g_db, "END TRANSACTION", nullptr, nullptr, nullptr);
}

void SqliteHandle::updateMp4Ts(const std::string& tsUrlMd5, std::int64_t contentLength) {
    std::lock_guard lock(storeLock());
    // Adds to the stored size and leaves status and finishedTime alone, so repeated calls
    // accumulate an MP4 download's bytes until completedMp4 marks it done.
    Statement st("UPDATE TSFILES SET tsFileSize=tsFileSize+? WHERE tsUrlMd5=?");
    st.bind(1, contentLength).bind(2, tsUrlMd5);
    st.run();
}

std::int32_t SqliteHandle::tsCount(const std::string& m3u8Md5, const std::string& status) {
    std::lock_guard lock(storeLock());
    // The text status matches the INTEGER column because SQLite applies the column's numeric
    // affinity to the bound value, so "1" matches rows holding 1.
    Statement st("SELECT COUNT(*) AS count FROM TSFILES WHERE m3u8UrlMd5=? AND status=?");
    st.bind(1, m3u8Md5).bind(2, status);
    // The count is narrowed to 32 bits.
    return static_cast<std::int32_t>(countOf(st));
}

std::int64_t SqliteHandle::videoFileSize(const std::string& m3u8Md5) {
    std::lock_guard lock(storeLock());
    // Pending segments are only counted, because their sizes are unknown until they finish.
    Statement pendingQuery("SELECT COUNT(1) AS count FROM TSFILES WHERE m3u8UrlMd5=? AND status=0");
    pendingQuery.bind(1, m3u8Md5);
    const std::int64_t pending = countOf(pendingQuery);
    Statement done("SELECT tsFileSize FROM TSFILES WHERE m3u8UrlMd5=? AND status=1");
    done.bind(1, m3u8Md5);
    std::int64_t sum = 0, n = 0;
    while (done.next()) {
        sum += done.integer(0);
        ++n;
    }
    // With no finished segment there is no average, so the estimate is 0 even when segments are
    // pending.
    if (n == 0) return 0;
    // The average uses integer division: done sizes of 100, 100 and 101 with 2 pending give 301 +
    // (301 / 3) * 2 = 301 + 200 = 501.
    return sum + (sum / n) * pending;
}

std::int64_t SqliteHandle::videoFileCompletedSize(const std::string& m3u8Md5, const std::string& status) {
    std::lock_guard lock(storeLock());
    // The same affinity rule lets the text status match the integer column.
    Statement st("SELECT tsFileSize FROM TSFILES WHERE m3u8UrlMd5=? AND status=?");
    st.bind(1, m3u8Md5).bind(2, status);
    std::int64_t sum = 0;
    while (st.next())
        sum += st.integer(0);
    // Zero when no segment matches.
    return sum;
}

// --- VIEW_HISTORY

void SqliteHandle::addHistory(const VideoHistory& history) {
    std::lock_guard lock(storeLock());
    // Whole seconds, saturated; a position that is no number is stored as 0.
    const std::int64_t seconds = number_range::toInteger<std::int64_t>(history.playtime()).value_or(0);
    Statement st(
        "INSERT OR REPLACE INTO VIEW_HISTORY (m3u8Md5, "
        "videoid,videoTitle,number,numberTitle,site,isLocal,isMp4,isPage,playTime,viewTime) VALUES (?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?);");
    // The key is taken from the history as given, not derived from videoid, site and number;
    // INSERT OR REPLACE keeps one row per key, so adding again overwrites it.
    st.bind(1, history.m3u8Md5())
        .bind(2, history.videoid())
        .bind(3, history.videoTitle())
        .bind(4, history.number())
        .bind(5, history.numberTitle())
        .bind(6, history.site())
        .bind(7, std::int64_t{history.isLocal() ? 1 : 0})
        .bind(8, std::int64_t{history.isMp4() ? 1 : 0})
        .bind(9, std::int64_t{history.isPage() ? 1 : 0})
        .bind(10, seconds)
        .bind(11, history.viewTime());
    st.run();
}

std::vector<std::shared_ptr<VideoHistory>> SqliteHandle::historyList() {
    std::lock_guard lock(storeLock());
    std::vector<std::shared_ptr<VideoHistory>> rows;
    // The order compares viewTime as text, descending.
    Statement st(std::string(kHistoryColumns) + " order by viewTime DESC;");
    while (st.next())
        rows.push_back(historyFromRow(st));
    return rows;
}

std::shared_ptr<VideoHistory> SqliteHandle::queryHistory(const std::optional<std::string>& m3u8Md5,
                                                         const std::optional<std::string>& videoId,
                                                         const std::optional<std::string>& site) {
    std::lock_guard lock(storeLock());
    // "WHERE 1=1" lets each given criterion be appended as " AND …" without checking whether it is
    // the first.
    std::string sql = std::string(kHistoryColumns) + " WHERE 1=1";
    if (m3u8Md5) sql += " AND m3u8Md5=?";
    if (videoId) sql += " AND videoid=?";
    if (site) sql += " AND site=?";
    sql += " order by viewTime DESC;";
    Statement st(sql);
    int i = 1;
    // Parameters are bound in the order the criteria were appended, so indices stay aligned when
    // some are absent.
    for (const auto* value : {&m3u8Md5, &videoId, &site})
        if (*value) st.bind(i++, **value);
    // Only the first row, the one with the greatest viewTime, is returned; with no criteria that
    // is the newest row overall, and null when nothing matches.
    return st.next() ? historyFromRow(st) : nullptr;
}

void SqliteHandle::removeHistory(const std::optional<std::string>& m3u8Md5) {
    std::lock_guard lock(storeLock());
    if (m3u8Md5)
        exec("DELETE FROM VIEW_HISTORY WHERE m3u8Md5=?", {*m3u8Md5});
    else
        exec("DELETE FROM VIEW_HISTORY", {});
}
