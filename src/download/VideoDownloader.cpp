#include "download/VideoDownloader.h"

#include "core/CommonFunction.h"
#include "core/MD5.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "download/DownloadControl.h"
#include "download/LocalPlaylist.h"
#include "download/M3u8Text.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/net/HttpRequest.h"

#include <atomic>
#include <filesystem>

using platform::net::HttpRequest;
using platform::net::RequestQueue;

namespace {

std::atomic<std::uint64_t> nextSerial{1};

std::string text(const std::optional<std::string>& t) {
    return t.value_or(std::string());
}

std::int64_t fileSizeOf(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

void setMediaHeaders(HttpRequest& r) {
    r.setAllowCompressedResponse(false);
    r.addRequestHeader("User-Agent", VideoDownloader::kMediaUserAgent);
    r.addRequestHeader("Accept", "*/*");
    r.addRequestHeader("Accept-Encoding", "identity");
}

// A synchronous GET of a playlist text: nothing when the request failed or took longer than
// `timeout` in all (a server that trickles must not hold the set-up), the address is not a web
// address, or the body is too large. The text is read by the character set the answer names
// (ISO Latin 1 when it names none), or as UTF-8.
enum class Decoding { ByCharset, Utf8 };
std::optional<std::string> fetchText(const std::string& url, double timeout, Decoding decoding) {
    if (!LocalPlaylist::isWebAddress(url)) return std::nullopt;
    auto req = HttpRequest::create(url);
    req->setTimeOutSeconds(timeout);
    req->setTotalTimeOutSeconds(timeout);
    req->setMaxBodyBytes(VideoDownloader::kMaxPlaylistBytes);
    req->startSynchronous();
    if (req->error()) return std::nullopt;
    if (decoding == Decoding::Utf8) return req->responseString("UTF-8");
    return req->responseString();
}

} // namespace

std::shared_ptr<VideoDownloader> VideoDownloader::create(std::shared_ptr<VideoCached> videoCached) {
    auto d = std::shared_ptr<VideoDownloader>(new VideoDownloader());
    d->videoCached_ = std::move(videoCached);
    return d;
}

std::shared_ptr<VideoDownloader> VideoDownloader::initWithM3u8Md5(const std::string& m3u8Md5) {
    auto d = std::shared_ptr<VideoDownloader>(new VideoDownloader());
    d->videoCached_ = SqliteHandle::selectCachedByM3u8Md5(m3u8Md5);
    if (!d->videoCached_) d->videoCached_ = std::make_shared<VideoCached>();
    d->videoCached_->setM3u8UrlMd5(m3u8Md5);
    return d;
}

VideoDownloader::~VideoDownloader() {
    if (queue_) queue_->cancelAllRequests();
    if (store_) store_->close();
}

std::string VideoDownloader::episodeKey() const {
    return text(videoCached_->m3u8UrlMd5());
}

void VideoDownloader::main() {
    std::string key = CommonFunction::m3u8MD5(text(videoCached_->videoid()), text(videoCached_->site()),
                                              text(videoCached_->number()));
    videoCached_->setM3u8UrlMd5(key);
    reportOnRegister_ = true;
    download(key);
    // A registered downloader has reported already, in the same main-thread turn as its
    // registration, before any of its requests could end.
    if (!reported_) {
        auto self = shared_from_this();
        platform::dispatch::syncMain([self] { self->finishAddDownload(); });
    }
}

std::string VideoDownloader::fileSavePath() {
    std::string path = platform::Paths::documents();
    for (const auto& part : {std::string("http"), text(videoCached_->site()), text(videoCached_->videoid()),
                             text(videoCached_->number())}) {
        auto next = CommonFunction::createSubDocumentDirectory(path, part);
        if (!next) return {}; // a name that cannot stand as one folder
        path = *next;
    }
    return path;
}

bool VideoDownloader::isCompleted() {
    const auto& v = *videoCached_;
    std::string id = text(v.videoid()), site = text(v.site()), number = text(v.number());
    return SqliteHandle::tsCountByStatus("0", id, site, number) == 0 &&
           SqliteHandle::tsCountByStatus("1", id, site, number) > 0;
}

void VideoDownloader::download(const std::string& m3u8Md5) {
    videoCached_->setM3u8UrlMd5(m3u8Md5);
    // The network state is read on the main thread, where the monitor lives.
    bool allowed = false;
    platform::dispatch::syncMain([&] { allowed = DownloadControl::canPlayDownloadByNetworkConfigure(); });
    if (!allowed) return;
    if (!DownloadControl::isSafeEpisode(text(videoCached_->site()), text(videoCached_->videoid()),
                                        text(videoCached_->number())))
        return;
    if (isCompleted()) return;
    if (!videoCached_->isMp4()) {
        fetchTsFiles();
        if (tsUrlArray_.empty()) return;
    } else {
        fetchMp4();
        if (mp4FileSize_ < 1) return;
    }
    // The limit check and the registration happen together on the main thread, so concurrent
    // adds and resumes cannot both take the last free place.
    auto self = shared_from_this();
    platform::dispatch::syncMain([self, m3u8Md5] { self->registerAndStart(m3u8Md5); });
}

void VideoDownloader::registerAndStart(const std::string& key) {
    auto& control = DownloadControl::sharedInstance();
    // A downloader registered for this episode meanwhile stops first, so it is never orphaned.
    control.cancelDownload(key);
    serial_ = nextSerial++;
    cancelled_ = false;
    isWaiting_ = control.activeCount() >= DownloadControl::downloadNums();
    control.registerDownloader(key, shared_from_this());
    if (!isWaiting_) {
        lasteUpdate_ = platform::Clock::now();
        HttpRequest::setDefaultUserAgent(kDefaultUserAgent);
        startRequests();
    }
    if (reportOnRegister_) {
        reported_ = true;
        finishAddDownload();
    }
}

void VideoDownloader::startRequests() {
    if (!queue_) queue_ = std::make_unique<RequestQueue>(1);
    std::weak_ptr<VideoDownloader> weak = weak_from_this();
    const std::string folder = fileSavePath();
    if (!videoCached_->isMp4()) {
        downloadingCount_ = 0;
        if (store_) store_->close();
        store_ = std::make_unique<SegmentStore>(folder, place());
        entriesByUrl_.clear();
        pendingEntries_ = 0;
        std::vector<std::string> doneKeys;
        // One request per pending entry, made only when the queue has a place for it.
        auto addresses = std::make_shared<std::vector<std::string>>();
        for (size_t i = 0; i < tsUrlArray_.size(); ++i) {
            if (tsUrlArray_[i].status != 0) {
                doneKeys.push_back(LocalPlaylist::segmentKey(tsUrlArray_[i].url));
                continue;
            }
            entriesByUrl_[tsUrlArray_[i].url].push_back(i);
            ++pendingEntries_;
            addresses->push_back(tsUrlArray_[i].url);
        }
        // A resumed episode: the playlist may lag its rows (the process ended, or a write failed).
        if (!doneKeys.empty()) store_->repair(std::move(doneKeys));
        downloadingCount_ = static_cast<std::int64_t>(addresses->size());
        const std::int64_t cap = DownloadControl::sharedInstance().maxSegmentBytes();
        queue_->setRequestSource([weak, folder, cap, addresses, next = size_t{0}]() mutable {
            return next < addresses->size() ? segmentRequest(weak, folder, (*addresses)[next++], cap)
                                            : nullptr;
        });
        return;
    }
    std::string final = folder + "/" + episodeKey() + ".mp4";
    auto req = HttpRequest::create(text(videoCached_->m3u8Url()));
    setMediaHeaders(*req);
    req->setDownloadDestinationPath(final);
    req->setTemporaryFileDownloadPath(final + ".download.mp4");
    req->setAllowResumeForFileDownloads(true);
    req->onProgress = [weak](HttpRequest&, std::int64_t, std::int64_t) {
        if (auto self = weak.lock()) self->requestDidReceiveBytes(0);
    };
    req->onFinished = [weak](HttpRequest& r) {
        if (auto self = weak.lock()) self->requestMp4Done(r);
    };
    req->onFailed = [weak](HttpRequest& r) {
        if (auto self = weak.lock()) self->requestMp4Error(r);
    };
    queue_->addRequest(req);
}

std::shared_ptr<HttpRequest> VideoDownloader::segmentRequest(const std::weak_ptr<VideoDownloader>& weak,
                                                             const std::string& folder,
                                                             const std::string& url, std::int64_t maxBytes) {
    auto req = HttpRequest::create(url);
    setMediaHeaders(*req);
    req->setMaxFileBytes(maxBytes);
    // The body goes to a temporary file that becomes the segment file only on success; a segment
    // starts over when asked again, so what arrived of a failed or cancelled one goes with it.
    std::string segment = folder + "/" + LocalPlaylist::segmentKey(url) + ".ts";
    req->setDownloadDestinationPath(segment);
    req->setTemporaryFileDownloadPath(segment + ".download");
    req->setRemovesTemporaryFileOnFailure(true);
    req->onProgress = [weak](HttpRequest&, std::int64_t received, std::int64_t) {
        if (auto self = weak.lock()) self->requestDidReceiveBytes(received);
    };
    // The queue has started the next segment already, on the network thread.
    req->onFinished = [weak, url](HttpRequest& r) {
        if (auto self = weak.lock(); self && !self->cancelled_) self->requestDone(r.responseStatusCode(), url);
    };
    req->onFailed = [weak](HttpRequest& r) {
        auto self = weak.lock();
        if (!self || self->cancelled_) return;
        // A segment that cannot be written (the disk is full) stops the episode; any other
        // failure leaves that segment pending and the others go on.
        if (r.error() && r.error()->kind == platform::net::HttpError::FileError)
            self->writeFailed();
        else
            self->requestEnded();
    };
    return req;
}

void VideoDownloader::fetchTsFiles() {
    tsUrlArray_.clear();
    for (const auto& row : SqliteHandle::tsByM3u8Md5(episodeKey()))
        tsUrlArray_.push_back({row.url, row.status});
    if (!tsUrlArray_.empty()) return;
    if (auto body = fetchText(text(videoCached_->m3u8Url()), 10, Decoding::ByCharset))
        fetchTsFilesFromM3u8Contents(body);
}

void VideoDownloader::fetchTsFilesFromM3u8Contents(const std::optional<std::string>& contents) {
    std::optional<std::string> playlist = contents;
    std::string base = text(videoCached_->m3u8Url());
    if (playlist) {
        if (auto variant = M3u8Text::masterVariant(*playlist)) {
            playlist.reset();
            if (!variant->empty()) {
                // A relative variant address is taken relative to the master playlist.
                base = LocalPlaylist::absoluteAddress(*variant, base);
                playlist = fetchText(base, 60, Decoding::Utf8);
            }
        }
    }
    if (!playlist) return;
    // Nothing is written for a text without entries (an error page, an empty answer) or with more
    // entries than an episode can have.
    auto entries = M3u8Text::segmentEntries(*playlist);
    if (entries.empty() || entries.size() > kMaxPlaylistEntries) return;
    const std::string folder = fileSavePath();
    if (folder.empty()) return;
    if (!LocalPlaylist::writeFileAtomically(folder + "/" + std::string(LocalPlaylist::kFileName),
                                            LocalPlaylist::setUpRewrite(*playlist, base)))
        return; // without its local playlist the episode cannot be set up
    SqliteHandle::cachedVideo(*videoCached_);
    std::vector<std::string> addresses;
    for (const auto& e : entries) {
        auto seconds = M3u8Text::wholeSeconds(e.extinfLine);
        if (seconds && *seconds < 1) continue;
        std::string url = LocalPlaylist::absoluteAddress(e.address, base);
        tsUrlArray_.push_back({url, 0});
        addresses.push_back(url);
    }
    SqliteHandle::cachedTs(addresses, episodeKey());
}

void VideoDownloader::fetchMp4() {
    // A row without a size (its last download did not fit the server's file) is probed again.
    if (auto row = SqliteHandle::selectCachedByM3u8Md5(episodeKey()); row && row->filesize().value_or(0) >= 1) {
        mp4FileSize_ = *row->filesize();
        return;
    }
    const std::string url = text(videoCached_->m3u8Url());
    if (!LocalPlaylist::isWebAddress(url)) return;
    auto probe = HttpRequest::create(url);
    probe->addRequestHeader("User-Agent", kProbeUserAgent);
    probe->addRequestHeader("Accept", "*/*");
    probe->setTimeOutSeconds(30);
    probe->setTotalTimeOutSeconds(30);
    // The size of the file as stored, which the download (uncompressed) will receive.
    probe->setAllowCompressedResponse(false);
    // The size is read from the final answer's headers (redirects followed); the body is cut
    // off at its first byte. Off the main thread the results are readable as soon as it returns.
    probe->setMaxBodyBytes(1);
    probe->startSynchronous();
    std::int64_t size = 0;
    if (probe->responseStatusCode() == 200 && probe->contentLength() > 0) size = probe->contentLength();
    mp4FileSize_ = size;
    if (mp4FileSize_ >= 1) {
        videoCached_->setFilesize(mp4FileSize_);
        SqliteHandle::cachedVideo(*videoCached_);
        SqliteHandle::cachedTs({url}, episodeKey());
    }
}

std::optional<DownloadError> VideoDownloader::setUpError() {
    if (isCompleted()) return DownloadError::alreadyComplete();
    if (videoCached_->isMp4() ? mp4FileSize_ < 1 : tsUrlArray_.empty()) return DownloadError::failed();
    return std::nullopt;
}

void VideoDownloader::finishAddDownload() {
    auto error = setUpError();
    if (auto d = addDelegate()) d->addDownloadFinished(this, error);
}

void VideoDownloader::requestDidReceiveBytes(std::int64_t heldBytes) {
    auto d = delegate();
    if (!d) return;
    double now = platform::Clock::now();
    if (now - lasteUpdate_ < 2.0) return;
    lasteUpdate_ = now;
    d->downloadDidReceiveBytes(*this,
                               static_cast<std::int32_t>(std::min<std::int64_t>(heldBytes, INT32_MAX)));
}

void VideoDownloader::requestDone(int status, const std::string& url) {
    if (status != 200) {
        requestEnded();
        return;
    }
    // The segment file is in place (moved there by its request); the store records it.
    if (store_) store_->add(LocalPlaylist::segmentKey(url));
    if (store_ && store_->failed()) {
        writeFailed();
        return;
    }
    // A repeated address is one segment: storing it settles every entry that names it.
    if (auto it = entriesByUrl_.find(url); it != entriesByUrl_.end()) {
        for (size_t i : it->second)
            if (i < tsUrlArray_.size() && tsUrlArray_[i].status == 0) {
                tsUrlArray_[i].status = 1;
                --pendingEntries_;
            }
        entriesByUrl_.erase(it);
    }
    // The rows decide completion once no segment of the list is left pending here; a repeated
    // address is asked for once per entry, and the episode is finished only once.
    if (pendingEntries_ == 0 && !finished_) {
        if (store_) store_->flush();
        if (store_ && store_->failed()) {
            writeFailed();
            return;
        }
        if (isCompleted()) {
            if (store_ && !store_->restoreEndTag()) {
                writeFailed();
                return;
            }
            finished_ = true;
            SqliteHandle::updateVideos(episodeKey());
            auto self = shared_from_this();
            auto d = delegate();
            if (!d || !d->downloadFinished(*this)) postNoti();
        }
    }
    requestEnded();
}

EpisodePlace VideoDownloader::place() const {
    return {text(videoCached_->site()), text(videoCached_->videoid()), text(videoCached_->number())};
}

void VideoDownloader::requestEnded() {
    if (downloadingCount_ > 0) --downloadingCount_;
    if (downloadingCount_ > 0 || cancelled_) return;
    // Every request has ended. Segments still pending (a failed request or an error answer) free
    // the place for other episodes; the episode can be resumed later.
    if (store_) store_->flush();
    if (!isCompleted())
        if (auto d = delegate()) d->downloadFailed(*this, std::nullopt);
    leaveRegistry();
}

void VideoDownloader::writeFailed() {
    // Every later segment would fail the same way: the episode pauses with what is whole, which
    // the store has recorded by the time the registry lets it go.
    auto self = shared_from_this();
    if (auto d = delegate()) d->downloadFailed(*this, std::nullopt);
    if (!cancelled_) leaveRegistry();
}

void VideoDownloader::leaveRegistry() {
    auto& control = DownloadControl::sharedInstance();
    auto it = control.downloadVideos().find(episodeKey());
    if (it != control.downloadVideos().end() && it->second.get() == this)
        control.cancelDownload(episodeKey());
    else
        cancelDownload();
}

void VideoDownloader::requestMp4Done(HttpRequest& request) {
    const int status = request.responseStatusCode();
    // The HTTP client moves the temporary into place only when the whole file arrived: a 200, a
    // 206 whose range ends the file, or a 416 finding the temporary already whole. Any other answer
    // left everything as it was.
    const bool whole = status == 200 || status == 206 || status == 416;
    const std::int64_t size = whole ? fileSizeOf(fileSavePath() + "/" + episodeKey() + ".mp4") : 0;
    if (size < 1) {
        mp4Failed();
        return;
    }
    // The file is what the server has now, which may differ from the size probed before.
    mp4FileSize_ = size;
    videoCached_->setFilesize(size);
    SqliteHandle::completedMp4(episodeKey(), size);
    SqliteHandle::updateTs(MD5::MD5Hash(text(videoCached_->m3u8Url())), size);
    auto self = shared_from_this();
    auto d = delegate();
    if (!d || !d->downloadFinished(*this)) postNoti();
    leaveRegistry();
}

void VideoDownloader::requestMp4Error(HttpRequest& request) {
    // A body that did not fit the partial file took the partial file with it (the client dropped
    // it): the stored size is forgotten so that the next resume asks the server again.
    if (request.error() && request.error()->kind == platform::net::HttpError::WrongSize) {
        mp4FileSize_ = 0;
        videoCached_->setFilesize(0);
        SqliteHandle::cachedVideo(*videoCached_);
    }
    mp4Failed();
}

void VideoDownloader::mp4Failed() {
    auto self = shared_from_this();
    if (auto d = delegate()) d->downloadFailed(*this, std::nullopt);
    leaveRegistry();
}

void VideoDownloader::postNoti() {
    platform::NotificationCenter::defaultCenter().post("download_done", nullptr,
                                                       {{"data", videoCached_->toDictionary()}});
}

std::shared_ptr<VideoCached> VideoDownloader::videoCachedFromNotification(const platform::Notification& n) {
    if (!n.userInfo.is_object() || !n.userInfo.contains("data")) return nullptr;
    const auto& data = n.userInfo["data"];
    auto v = std::make_shared<VideoCached>();
    v->fillFromDictionary(data);
    // The dictionary carries field names; the flag's column name differs from its field name.
    if (data.contains("isMp4") && data["isMp4"].is_boolean()) v->setIsMp4(data["isMp4"].get<bool>());
    return v;
}

void VideoDownloader::cancelDownload() {
    cancelled_ = true;
    // What was stored before the cancel is recorded before it returns; nothing after it.
    if (store_) store_->close();
    if (queue_) {
        queue_->cancelAllRequests();
        // Released on a later turn: this may run inside one of the queue's own reports.
        std::shared_ptr<RequestQueue> old(queue_.release());
        platform::dispatch::async([old] {});
    }
    delegate_.reset();
    tsUrlArray_.clear();
    downloadingCount_ = 0;
}
