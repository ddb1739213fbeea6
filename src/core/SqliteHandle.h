// The app's only database: one SQLite file in the documents folder with the downloaded episodes
// (VIDEOS), their segments (TSFILES) and the viewing history (VIEW_HISTORY). Callers name an
// operation, never SQL. Every value is bound as a parameter, and each operation runs under one
// process-wide lock (the segment-list transaction as a whole), so calls from the main thread and
// from the download queue never interleave. No operation reports an error: a failed query gives
// its empty result and a failed write changes nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CommonFunction.h"
#include "core/VideoCached.h"
#include "core/VideoFolder.h"
#include "core/VideoHistory.h"

struct sqlite3;

class SqliteHandle {
  public:
    // The episodes of a title (or of every title) in one state, with their totals.
    struct DownloadVideos {
        std::vector<std::shared_ptr<VideoCached>> videos;
        std::int64_t videocount = 0;
        std::int64_t videofilesize = 0; // kilobytes: sum of completedsize / 1024, per row
    };
    // One segment row of an episode.
    struct TsRecord {
        std::string url;
        std::int64_t status = 0; // 0 pending, 1 done
    };
    // Size in bytes of an MP4 episode's file on disk, or 0 when it is absent; arguments are the
    // site key, video id, episode number and whether the episode is listed as completed. The
    // download registry registers it; without one, every MP4 file counts as absent.
    using Mp4SizeProvider = std::function<std::int64_t(const std::string& site, const std::string& videoId,
                                                       const std::string& number, bool completed)>;
    static void setMp4SizeProvider(Mp4SizeProvider provider);

    // --- opening
    static std::string dataFilePath(); // <documents>/database.sqlite3
    // Opens dataFilePath() (once at launch) and creates the three tables when missing.
    static void initDatabase();
    // The same on another file, closing any connection held before (tests, tools).
    static void initDatabaseAt(const std::string& path);
    static sqlite3* database();
    static void setDatabase(sqlite3* db);

    // --- downloaded episodes (VIDEOS)
    // Stores the episode under the key of its videoid, site and number, pending, changed now.
    static void cachedVideo(const VideoCached& video);
    static std::shared_ptr<VideoCached> selectCachedByM3u8Md5(const std::string& m3u8Md5);
    static void updateVideos(const std::string& m3u8Md5); // complete, changed now
    // One folder per title whose episodes are complete (or not), most recently changed first.
    static std::vector<std::shared_ptr<VideoFolder>> allVideoFolders(bool completed);
    // Episodes ordered by the text of their number ("10" before "2"); all titles for no video id.
    static DownloadVideos downloadVideosByViewId(const std::optional<std::string>& videoId, bool completed);
    template <class A, class B, class C>
    static void removeVideoBySite(const A& site, const B& videoId, const C& number) {
        removeVideo(CommonFunction::m3u8MD5(videoId, site, number));
    }
    // Drops the pending segments and marks the episode complete with what it has.
    template <class A, class B, class C>
    static void completedBySite(const A& site, const B& videoId, const C& number) {
        completeWithDone(CommonFunction::m3u8MD5(videoId, site, number));
    }
    static void completedMp4(const std::string& m3u8Md5, std::int64_t fileSize);
    // Complete (true), pending (false) or all (nothing) episodes.
    static std::int32_t allDownloadVideosCount(std::optional<bool> completed);
    static bool videoIsMp4(const std::string& m3u8Md5);

    // --- segments (TSFILES)
    // Lists the segments (or the one MP4 address) of an episode as pending, in one transaction;
    // listing again resets them.
    static void cachedTs(const std::vector<std::string>& urls, const std::string& m3u8Md5);
    static std::vector<TsRecord> tsByM3u8Md5(const std::string& m3u8Md5);             // in listing order
    static void updateTs(const std::string& tsUrlMd5, std::int64_t contentLength);    // done, with its size
    // The same for several segments, {key, size} each, in one transaction.
    static void updateTs(const std::vector<std::pair<std::string, std::int64_t>>& sizesByTsUrlMd5);
    static void updateMp4Ts(const std::string& tsUrlMd5, std::int64_t contentLength); // adds to the size
    template <class A, class B, class C>
    static std::int32_t tsCountByStatus(const std::string& status, const A& videoId, const B& site,
                                        const C& number) {
        return tsCount(CommonFunction::m3u8MD5(videoId, site, number), status);
    }
    // True when the episode has no pending segment (also when it has no segment at all).
    template <class A, class B, class C>
    static bool completedByVideo(const A& videoId, const B& site, const C& number) {
        return tsCount(CommonFunction::m3u8MD5(videoId, site, number), "0") == 0;
    }
    // Estimated total: the done bytes plus their average for every pending segment; 0 with none done.
    static std::int64_t videoFileSize(const std::string& m3u8Md5);
    static std::int64_t videoFileCompletedSize(const std::string& m3u8Md5, const std::string& status);

    // --- viewing history (VIEW_HISTORY)
    static void addHistory(const VideoHistory& history);             // position stored in whole seconds
    static std::vector<std::shared_ptr<VideoHistory>> historyList(); // newest first
    // The newest row matching every criterion given.
    static std::shared_ptr<VideoHistory> queryHistory(const std::optional<std::string>& m3u8Md5,
                                                      const std::optional<std::string>& videoId,
                                                      const std::optional<std::string>& site);
    static void removeHistory(const std::optional<std::string>& m3u8Md5); // every row for nothing

  private:
    static void removeVideo(const std::string& m3u8Md5);
    static void completeWithDone(const std::string& m3u8Md5);
    static std::int32_t tsCount(const std::string& m3u8Md5, const std::string& status);
};
