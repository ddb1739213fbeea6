#include "download/SegmentStore.h"

#include "core/SqliteHandle.h"

#include <filesystem>

namespace {

std::int64_t fileSizeOf(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

} // namespace

SegmentStore::SegmentStore(std::string folder, EpisodePlace at)
    : folder_(std::move(folder)), at_(std::move(at)),
      playlist_(folder_ + "/" + std::string(LocalPlaylist::kFileName)) {}

SegmentStore::~SegmentStore() {
    close();
}

void SegmentStore::repair(std::vector<std::string> doneKeys) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    repairKeys_ = std::move(doneKeys);
    repairWanted_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void SegmentStore::add(std::string key) {
    std::lock_guard lock(mutex_);
    if (closed_ || failed_) return;
    pending_.push_back(std::move(key));
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    else if (sleeping_ || pending_.size() == kBatchSegments)
        wake_.notify_one(); // otherwise the thread is recording, or waits for the interval
}

void SegmentStore::flush() {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) return;
    flushWanted_ = true;
    wake_.notify_one();
    idle_.wait(lock, [&] { return pending_.empty() && !repairWanted_ && !busy_; });
    flushWanted_ = false;
}

bool SegmentStore::restoreEndTag() {
    flush();
    // Held while the thread has nothing to do: it cannot start a batch meanwhile.
    std::lock_guard lock(mutex_);
    return playlist_.restoreEndTag();
}

void SegmentStore::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true; // the thread records what is left, then ends
        wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
}

void SegmentStore::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (pending_.empty() && !repairWanted_) {
            if (closed_) return;
            sleeping_ = true;
            wake_.wait(lock);
            sleeping_ = false;
            continue;
        }
        // A repair goes at once; segments wait for the interval unless someone waits for them.
        if (!repairWanted_ && !flushWanted_ && !closed_ && pending_.size() < kBatchSegments &&
            Clock::now() < nextBatch_) {
            wake_.wait_until(lock, nextBatch_);
            continue;
        }
        std::vector<std::string> keys;
        keys.swap(pending_);
        std::vector<std::string> repairKeys;
        repairKeys.swap(repairKeys_);
        const bool repair = repairWanted_;
        repairWanted_ = false;
        busy_ = true;
        lock.unlock();
        record(keys, repairKeys, repair);
        lock.lock();
        busy_ = false;
        if (!keys.empty()) nextBatch_ = Clock::now() + kBatchInterval;
        idle_.notify_all();
    }
}

void SegmentStore::record(const std::vector<std::string>& keys, const std::vector<std::string>& repairKeys,
                          bool repair) {
    if (repair) {
        removeTemporaryPlaylists();
        // Writes only when some done segment was still pending in the playlist.
        (void)playlist_.markStored(repairKeys, at_);
    }
    if (keys.empty()) return;
    // A done row always has its done pair: when the playlist cannot be written (the disk is full),
    // the segments stay pending and the store takes nothing more.
    if (!playlist_.markStored(keys, at_)) {
        failed_ = true;
        return;
    }
    std::vector<std::pair<std::string, std::int64_t>> rows;
    rows.reserve(keys.size());
    for (const auto& key : keys)
        rows.emplace_back(key, fileSizeOf(folder_ + "/" + key + ".ts"));
    SqliteHandle::updateTs(rows);
}

// A write is a new file "playlist.m3u8.XXXXXX" renamed over the playlist; one that never reached
// its rename is left over.
void SegmentStore::removeTemporaryPlaylists() const {
    namespace fs = std::filesystem;
    const std::string prefix = std::string(LocalPlaylist::kFileName) + ".";
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) leftovers.push_back(it->path());
    }
    for (const auto& path : leftovers)
        fs::remove(path, ec);
}
