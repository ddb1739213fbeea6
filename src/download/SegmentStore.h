// Records the stored segments of one running episode on a thread of its own, so that the main
// thread never waits for the disk between one segment and the next. The segments that arrive
// while a batch is being recorded, or within a short interval after it (or until there are enough
// of them, so that the last batch of a quick episode is short), form the next batch: their
// pending pairs become done pairs in the local playlist (one pass, one write), then their rows are
// marked done (one transaction). The playlist goes first, so a done row always has its done pair.
#pragma once
#include "download/LocalPlaylist.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SegmentStore {
  public:
    // The shortest time between two batches: the playlist is rewritten at most this often.
    static constexpr std::chrono::milliseconds kBatchInterval{200};
    // So many waiting segments make a batch without waiting for the interval.
    static constexpr size_t kBatchSegments = 64;

    // `folder` is the episode folder that holds the playlist and the segment files.
    SegmentStore(std::string folder, EpisodePlace at);
    ~SegmentStore(); // close()
    SegmentStore(const SegmentStore&) = delete;
    SegmentStore& operator=(const SegmentStore&) = delete;

    // Before any segment is added: brings the playlist in line with the segments that are already
    // done (a batch whose playlist write failed, or was cut short by the end of the process, left
    // their pairs pending) and removes the temporary playlists such a write left behind.
    void repair(std::vector<std::string> doneKeys);
    // A segment whose file is in place in the folder, by its key.
    void add(std::string key);
    // Returns once everything added so far is recorded.
    void flush();
    // After flush(): the held end tag in the playlist turned back into the end tag. False when
    // there is no playlist file.
    bool restoreEndTag();
    // Records what was added and stops the thread; the store takes nothing more.
    void close();
    // A playlist write failed: the segments of that batch stayed pending, and nothing more is
    // recorded. Readable from any thread.
    bool failed() const { return failed_; }

    const std::string& playlistPath() const { return playlist_.path(); }

  private:
    using Clock = std::chrono::steady_clock;
    void run();
    void record(const std::vector<std::string>& keys, const std::vector<std::string>& repairKeys, bool repair);
    void removeTemporaryPlaylists() const;

    const std::string folder_;
    const EpisodePlace at_;
    LocalPlaylist::File playlist_; // the thread's, or the caller's while the thread is idle

    std::mutex mutex_;
    std::condition_variable wake_; // something to record, or a flush, or the end
    std::condition_variable idle_; // a batch was recorded
    std::vector<std::string> pending_;
    std::vector<std::string> repairKeys_;
    bool repairWanted_ = false;
    bool flushWanted_ = false;
    bool busy_ = false;
    bool sleeping_ = false; // the thread waits with nothing to record: an add must wake it
    bool closed_ = false;
    std::atomic<bool> failed_{false};
    Clock::time_point nextBatch_{};
    std::thread thread_;
};
