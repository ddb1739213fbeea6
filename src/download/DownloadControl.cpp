/*
 * Keeps one registry, a map from episode key to downloader, that the adding, cancelling,
 * completing and removing calls all go through. Adding checks the database row, cancels any
 * registered downloader of the same key and runs the new one's set-up on the add queue. Cancelling
 * takes the entry out, stops the downloader and posts the stopped notification on a later turn.
 * Completion and removal cancel first, then update the database and the episode folder, touching
 * files only for names that pass isSafeEpisode.
 */
#include "download/DownloadControl.h"

#include "core/CommonFunction.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "download/LocalPlaylist.h"
#include "download/VideoDownloader.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace {

// An absent text reads as the empty string.
std::string text(const std::optional<std::string>& t) {
    return t.value_or(std::string());
}

// Passes the parts to m3u8MD5 as video id, site, number, which is not the order this helper takes
// them.
std::string episodeKey(const std::string& site, const std::string& videoid, const std::string& number) {
    return CommonFunction::m3u8MD5(videoid, site, number);
}

} // namespace

DownloadControl& DownloadControl::sharedInstance() {
    static DownloadControl* instance = new DownloadControl(); // lives to the end of the process
    return *instance;
}

DownloadControl::DownloadControl()
    : addQueue_(std::make_unique<platform::OperationQueue>("download.add", 1)) {
    // The callback looks the instance up through sharedInstance() at each call instead of
    // capturing this.
    SqliteHandle::setMp4SizeProvider(
        [](const std::string& site, const std::string& videoid, const std::string& number, bool completed) {
            return DownloadControl::sharedInstance().mp4CompletedSize(site, videoid, number, completed);
        });
}

bool DownloadControl::canPlayDownloadByNetworkConfigure() {
    auto values = PListHandle::getAllValues("Wifi3GConfig.plist", -1);
    // A missing or non-boolean first value counts as not allowed off Wi-Fi.
    bool allowedOffWifi = !values.empty() && values[0].is_boolean() && values[0].get<bool>();
    // Wi-Fi alone allows it, whatever the setting; off Wi-Fi both the setting and internet
    // reachability are needed.
    if (CommonFunction::wifiReachable()) return true;
    return allowedOffWifi && CommonFunction::internetReachable();
}

std::int64_t DownloadControl::downloadNums() {
    static constexpr std::int64_t counts[] = {1, 3, 5, 10, 15};
    auto values = PListHandle::getAllValues("Downloadnums.plist", -1);
    if (values.empty() || !values[0].is_number_integer()) return 5;
    // The stored value is an index into counts: 0 gives 1, 2 gives 5 and 4 gives 15.
    auto index = values[0].get<std::int64_t>();
    // Only the settings screen writes the index; anything else keeps the default.
    if (index < 0 || index > 4) return 5;
    return counts[index];
}

std::string DownloadControl::videoDocFilePathforSite(const std::string& site, const std::string& videoid,
                                                     const std::string& number) {
    return platform::Paths::documents() + "/http/" + site + "/" + videoid + "/" + number;
}

bool DownloadControl::isSafeEpisode(const std::string& site, const std::string& videoid,
                                    const std::string& number) {
    return CommonFunction::isSafePathComponent(site) && CommonFunction::isSafePathComponent(videoid) &&
           CommonFunction::isSafePathComponent(number);
}

void DownloadControl::addDownload(std::shared_ptr<VideoCached> video,
                                  std::weak_ptr<AddDownloadDelegate> delegate) {
    const std::string key = episodeKey(text(video->site()), text(video->videoid()), text(video->number()));
    // A row whose status is absent or 0 refuses the add; any other status goes on to a fresh
    // download.
    if (auto row = SqliteHandle::selectCachedByM3u8Md5(key); row && row->status().value_or(0) == 0) {
        // When the delegate is already gone, the refusal reaches no one.
        if (auto d = delegate.lock()) d->addDownloadFinished(nullptr, DownloadError::alreadyDownloading());
        return;
    }
    // Any downloader already registered under this key is stopped first, which also posts the
    // stopped notification.
    cancelDownload(key);
    auto downloader = VideoDownloader::create(std::move(video));
    downloader->setAddDelegate(std::move(delegate));
    // The lambda holds the shared pointer, which keeps the downloader alive until main() has run.
    addQueue_->addOperation([downloader] { downloader->main(); });
}

void DownloadControl::addDownloadWithM3u8Md5(const std::string& m3u8Md5) {
    cancelDownload(m3u8Md5);
    auto downloader = VideoDownloader::initWithM3u8Md5(m3u8Md5);
    downloader->download(m3u8Md5);
}

void DownloadControl::cancelDownload(const std::string& m3u8Md5) {
    // A missing key does nothing and posts no notification.
    auto it = downloadVideos_.find(m3u8Md5);
    if (it == downloadVideos_.end()) return;
    // The local copy keeps the downloader alive after its entry is erased. Erasing before
    // cancelling means that a second cancel for the same key, reached from inside
    // cancelDownload(), finds nothing.
    auto downloader = it->second;
    downloadVideos_.erase(it);
    downloader->cancelDownload();
    // Later, so that no screen is called back in the middle of its own change of the registry.
    platform::dispatch::async([key = m3u8Md5] {
        platform::NotificationCenter::defaultCenter().post(kStoppedNotification, nullptr, {{"m3u8Md5", key}});
    });
}

std::shared_ptr<VideoDownloader> DownloadControl::nextDownloader() {
    std::shared_ptr<VideoDownloader> first;
    for (const auto& [key, d] : downloadVideos_)
        if (d->isWaiting() && (!first || d->registrationSerial() < first->registrationSerial())) first = d;
    return first;
}

std::uint64_t DownloadControl::cancelAllDownloads() {
    std::vector<std::string> keys;
    // The keys are copied first because cancelDownload erases entries, which would break a loop
    // over the map itself. The count returned is the registry's size at the start.
    for (const auto& [key, d] : downloadVideos_)
        keys.push_back(key);
    for (const auto& key : keys)
        cancelDownload(key);
    return keys.size();
}

void DownloadControl::removeVideoBySite(const std::string& site, const std::string& videoid,
                                        const std::string& number) {
    cancelDownload(episodeKey(site, videoid, number));
    std::error_code ec;
    // Errors of remove_all are dropped through ec. The database row is removed even when the names
    // are unsafe and the folder is kept.
    if (isSafeEpisode(site, videoid, number))
        std::filesystem::remove_all(videoDocFilePathforSite(site, videoid, number), ec);
    SqliteHandle::removeVideoBySite(site, videoid, number);
}

void DownloadControl::completedBySite(const std::string& site, const std::string& videoid,
                                      const std::string& number) {
    cancelDownload(episodeKey(site, videoid, number));
    // The database is marked complete before the name check, so an unsafe episode still gets its
    // row updated.
    SqliteHandle::completedBySite(site, videoid, number);
    const std::string path =
        videoDocFilePathforSite(site, videoid, number) + "/" + std::string(LocalPlaylist::kFileName);
    if (!isSafeEpisode(site, videoid, number)) return;
    // A playlist that cannot be rewritten keeps its old text, which still plays what is stored.
    if (auto current = LocalPlaylist::readFile(path))
        if (!LocalPlaylist::writeFileAtomically(path, LocalPlaylist::restoreEndTag(*current)))
            std::fprintf(stderr, "cannot rewrite %s\n", path.c_str());
}

void DownloadControl::completedMp4BySite(const std::string& site, const std::string& videoid,
                                         const std::string& number) {
    const std::string key = episodeKey(site, videoid, number);
    cancelDownload(key);
    // For example, <folder>/<key>.mp4 is the final name and <folder>/<key>.mp4.download.mp4 the
    // partial one.
    const std::string final = videoDocFilePathforSite(site, videoid, number) + "/" + key + ".mp4";
    const std::string temporary = final + ".download.mp4";
    if (!isSafeEpisode(site, videoid, number)) return;
    // The size is read before the rename. A missing partial file gives 0 and a failed rename, so
    // the row is not updated.
    std::int64_t size = fileSizeAtPath(temporary);
    std::error_code ec;
    std::filesystem::rename(temporary, final, ec);
    if (!ec) SqliteHandle::completedMp4(key, size);
}

std::int64_t DownloadControl::mp4CompletedSize(const std::string& site, const std::string& videoId,
                                               const std::string& number, bool isCpmpleted) {
    // Unsafe names give 0 without touching the file system.
    if (!isSafeEpisode(site, videoId, number)) return 0;
    std::string path =
        videoDocFilePathforSite(site, videoId, number) + "/" + episodeKey(site, videoId, number) + ".mp4";
    if (!isCpmpleted) path += ".download.mp4";
    return fileSizeAtPath(path);
}

std::int64_t DownloadControl::allDownloadSize() {
    namespace fs = std::filesystem;
    const fs::path root = platform::Paths::documents() + "/http/";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return 0;
    std::int64_t total = 0;
    // The walk counts folders as well as files, each through fileSizeAtPath. An error ends the
    // walk with the total so far.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        total += fileSizeAtPath(it->path().string());
    return total;
}

std::int64_t DownloadControl::fileSizeAtPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status keeps a link from being followed, and a missing path gives 0.
    auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return 0;
    if (fs::is_regular_file(status)) {
        // file_size is reached only for regular files; its error also gives 0.
        auto size = fs::file_size(path, ec);
        return ec ? 0 : static_cast<std::int64_t>(size);
    }
    // A folder counts with its own size, as the file system reports it.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

void DownloadControl::registerDownloader(const std::string& m3u8Md5,
                                         std::shared_ptr<VideoDownloader> downloader) {
    // operator[] replaces an entry already under the same key.
    downloadVideos_[m3u8Md5] = std::move(downloader);
}

std::int64_t DownloadControl::activeCount() const {
    std::int64_t n = 0;
    for (const auto& [key, d] : downloadVideos_)
        if (!d->isWaiting()) ++n;
    return n;
}
