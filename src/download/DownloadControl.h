// The process-wide download registry: the episode downloaders that run or wait, by episode key;
// adding, resuming, cancelling, removing and finishing episodes; the Wi-Fi policy, the parallel
// limit and the sizes of what is downloaded. Everything but the add queue's set-ups runs on the
// main thread, and so does every change of the registry.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/OperationQueue.h"

class AddDownloadDelegate;
class VideoCached;
class VideoDownloader;

class DownloadControl {
  public:
    static DownloadControl& sharedInstance();

    // Whether playing and downloading may start on the current network.
    static bool canPlayDownloadByNetworkConfigure();
    // How many episodes may download at once: 1, 3, 5, 10 or 15.
    static std::int64_t downloadNums();
    // <Documents>/http/<site>/<video id>/<number>; creates nothing.
    static std::string videoDocFilePathforSite(const std::string& site, const std::string& videoid,
                                               const std::string& number);

    // Whether the three names can each stand as one folder name (no "/", "." or "..").
    static bool isSafeEpisode(const std::string& site, const std::string& videoid, const std::string& number);

    // Posted (on a later turn of the main loop, object nothing, user info {"m3u8Md5": key}) whenever
    // an episode leaves the registry, for whatever reason: paused, the network lost, a failed
    // segment, finished or removed. Screens that show download states read the registry again.
    static constexpr const char* kStoppedNotification = "download_stopped";

    // Main thread. The result reaches the delegate on the main thread.
    void addDownload(std::shared_ptr<VideoCached> video, std::weak_ptr<AddDownloadDelegate> delegate);
    // Resumes or promotes an episode that has its row; set up before this returns.
    void addDownloadWithM3u8Md5(const std::string& m3u8Md5);
    void cancelDownload(const std::string& m3u8Md5);
    // The downloader that has waited longest, or nothing.
    std::shared_ptr<VideoDownloader> nextDownloader();
    std::uint64_t cancelAllDownloads();
    void removeVideoBySite(const std::string& site, const std::string& videoid, const std::string& number);
    void completedBySite(const std::string& site, const std::string& videoid, const std::string& number);
    void completedMp4BySite(const std::string& site, const std::string& videoid, const std::string& number);

    std::int64_t mp4CompletedSize(const std::string& site, const std::string& videoId,
                                  const std::string& number, bool isCpmpleted);
    std::int64_t allDownloadSize();
    static std::int64_t fileSizeAtPath(const std::string& path);

    // Main thread only.
    const std::map<std::string, std::shared_ptr<VideoDownloader>>& downloadVideos() const {
        return downloadVideos_;
    }
    void setDownloadVideos(std::map<std::string, std::shared_ptr<VideoDownloader>> v) {
        downloadVideos_ = std::move(v);
    }
    platform::OperationQueue& addQueue() { return *addQueue_; }

    // Downloaders register and leave through these (main thread).
    void registerDownloader(const std::string& m3u8Md5, std::shared_ptr<VideoDownloader> downloader);
    // Downloaders registered and not waiting.
    std::int64_t activeCount() const;

    // The largest segment answer stored: a segment lasts seconds, so anything near this is a
    // broken or hostile server, and the segment fails as a cut one does. Read when a download
    // starts.
    static constexpr std::int64_t kDefaultMaxSegmentBytes = std::int64_t(256) << 20;
    std::int64_t maxSegmentBytes() const { return maxSegmentBytes_; }
    void setMaxSegmentBytes(std::int64_t bytes) { maxSegmentBytes_ = bytes; }

  private:
    DownloadControl();
    std::map<std::string, std::shared_ptr<VideoDownloader>> downloadVideos_;
    std::unique_ptr<platform::OperationQueue> addQueue_;
    std::int64_t maxSegmentBytes_ = kDefaultMaxSegmentBytes;
};
