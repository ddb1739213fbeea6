// Downloads one episode, a segmented stream or a single MP4 file: sets it up (playlist or size,
// local playlist, rows), then registers with the download registry as waiting or downloading and
// runs its requests one at a time. Every report reaches its delegates on the main thread.
#pragma once
#include "download/DownloadError.h"
#include "download/LocalPlaylist.h"
#include "download/SegmentStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class VideoCached;
class VideoDownloader;

namespace platform {
struct Notification;
}

namespace platform::net {
class HttpRequest;
class RequestQueue;
} // namespace platform::net

// The screen that added the episode learns the set-up's result: no error means added (running or
// waiting).
class AddDownloadDelegate {
  public:
    virtual ~AddDownloadDelegate() = default;
    virtual void addDownloadFinished(VideoDownloader* downloader,
                                     const std::optional<DownloadError>& error) = 0;
};

// The screen that watches a running download. Every operation is optional.
class DownloadingDelegate {
  public:
    virtual ~DownloadingDelegate() = default;
    // The bytes of the segment in progress (0 for an MP4 download), at most every 2 seconds.
    virtual void downloadDidReceiveBytes(VideoDownloader&, std::int32_t /*receiveBytes*/) {}
    // Returns whether the finish was taken care of; when not (the default), the downloader
    // announces it with the "download_done" notification instead.
    virtual bool downloadFinished(VideoDownloader&) { return false; }
    // The download stopped with work left (a failed MP4 request, or segments that failed); it has
    // left the registry and can be resumed.
    virtual void downloadFailed(VideoDownloader&, const std::optional<DownloadError>& /*errorInfo*/) {}
};

class VideoDownloader : public std::enable_shared_from_this<VideoDownloader> {
  public:
    // A new episode, as the download picker built it.
    static std::shared_ptr<VideoDownloader> create(std::shared_ptr<VideoCached> videoCached);
    // An episode that already has its row (resume or promotion).
    static std::shared_ptr<VideoDownloader> initWithM3u8Md5(const std::string& m3u8Md5);
    ~VideoDownloader();

    // Body of the add queue's operation: set-up, then the result to the add delegate.
    void main();
    // Sets the episode up and registers it; on the main thread or the add queue's thread.
    void download(const std::string& m3u8Md5);
    void finishAddDownload();
    void cancelDownload();

    std::string fileSavePath();
    bool isCompleted();
    void fetchTsFilesFromM3u8Contents(const std::optional<std::string>& contents);
    void fetchTsFiles();
    void fetchMp4();
    void postNoti();
    // Progress of the running request: the bytes it holds so far (0 for an MP4 download).
    void requestDidReceiveBytes(std::int64_t heldBytes);
    // The episode of a "download_done" notification.
    static std::shared_ptr<VideoCached> videoCachedFromNotification(const platform::Notification& n);

    const std::shared_ptr<VideoCached>& videoCached() const { return videoCached_; }
    void setVideoCached(std::shared_ptr<VideoCached> v) { videoCached_ = std::move(v); }
    // Not owned.
    std::shared_ptr<AddDownloadDelegate> addDelegate() const { return addDelegate_.lock(); }
    void setAddDelegate(std::weak_ptr<AddDownloadDelegate> d) { addDelegate_ = std::move(d); }
    std::shared_ptr<DownloadingDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DownloadingDelegate> d) { delegate_ = std::move(d); }
    bool isWaiting() const { return isWaiting_; }
    void setIsWaiting(bool w) { isWaiting_ = w; }

    std::int64_t mp4FileSize() const { return mp4FileSize_; }
    // The segment list: {"url", "status"} per segment, in list order.
    struct TsEntry {
        std::string url;
        std::int64_t status = 0;
    };
    const std::vector<TsEntry>& tsUrlArray() const { return tsUrlArray_; }
    // Registration order, for promoting the longest-waiting episode first.
    std::uint64_t registrationSerial() const { return serial_; }

    static constexpr const char* kMediaUserAgent =
        "AppleCoreMedia/1.0.0.9A405 (iPhone; U; CPU OS 5_0_1 like Mac OS X; zh_cn)";
    static constexpr const char* kProbeUserAgent =
        "AppleCoreMedia/1.0.0.11A501 (iPhone; U; CPU OS 7_0_2 like Mac OS X; zh_cn)";
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (iPhone; CPU iPhone OS 5_0_1 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) "
        "Mobile/9A405";
    // Largest playlist text accepted.
    static constexpr std::int64_t kMaxPlaylistBytes = 16 * 1024 * 1024;
    // Most segment entries a playlist may list; one with more is refused.
    static constexpr std::size_t kMaxPlaylistEntries = 100000;

  private:
    VideoDownloader() = default;
    struct SegmentRequest;

    std::string episodeKey() const;
    EpisodePlace place() const;
    void registerAndStart(const std::string& key); // main thread
    void startRequests();
    // One segment's request, made when the queue has a place for it (often on the network thread).
    static std::shared_ptr<platform::net::HttpRequest>
    segmentRequest(const std::weak_ptr<VideoDownloader>& weak, const std::string& folder,
                   const std::string& url, std::int64_t maxBytes);
    void requestDone(int status, const std::string& segmentAddress);
    void requestEnded();
    // A segment or the playlist could not be written: the episode stops, not finished.
    void writeFailed();
    void requestMp4Done(platform::net::HttpRequest& request);
    void requestMp4Error(platform::net::HttpRequest& request);
    void mp4Failed();
    void leaveRegistry();
    std::optional<DownloadError> setUpError();

    std::int64_t downloadingCount_ = 0;
    std::unique_ptr<platform::net::RequestQueue> queue_;
    std::vector<TsEntry> tsUrlArray_;
    std::int64_t mp4FileSize_ = 0;
    double lasteUpdate_ = 0;
    bool isWaiting_ = false;
    std::shared_ptr<VideoCached> videoCached_;
    std::weak_ptr<AddDownloadDelegate> addDelegate_;
    std::weak_ptr<DownloadingDelegate> delegate_;

    bool registered_ = false;
    bool cancelled_ = false;
    bool reportOnRegister_ = false; // set by main(): the add delegate hears at registration
    bool reported_ = false;
    bool finished_ = false; // the finish has been announced
    std::uint64_t serial_ = 0;
    // Records stored segments off the main thread.
    std::unique_ptr<SegmentStore> store_;
    std::unordered_map<std::string, std::vector<size_t>> entriesByUrl_; // into tsUrlArray_
    size_t pendingEntries_ = 0;
};
