#include "platform/media/MpvPlayer.h"

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mpv/client.h>
#include <mpv/render.h>
#include <string>

#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/EngineMemory.h"

namespace platform::media {

// What libmpv's threads hold: they only post to the main queue, and only while the player lives.
struct MpvPlayer::Bridge {
    std::weak_ptr<MpvPlayer> owner;
    std::atomic<bool> eventsPosted{false};
    std::atomic<bool> framePosted{false};

    static void wakeup(void* data) {
        auto* b = static_cast<Bridge*>(data);
        if (b->eventsPosted.exchange(true)) return;
        dispatch::async([weak = b->owner] {
            if (auto self = weak.lock()) self->drainEvents();
        });
    }
    static void frameReady(void* data) {
        auto* b = static_cast<Bridge*>(data);
        if (b->framePosted.exchange(true)) return;
        dispatch::async([weak = b->owner] {
            auto self = weak.lock();
            if (!self || !self->bridge_) return;
            self->bridge_->framePosted = false;
            self->renderFrame(true);
        });
    }
};

namespace {

constexpr uint64_t kSeekReplyBase = 1; // reply ids of seek commands are kSeekReplyBase + token

bool hasScheme(const std::string& url, const char* scheme) {
    size_t n = std::strlen(scheme);
    return url.size() > n && strncasecmp(url.c_str(), scheme, n) == 0;
}

// Only web addresses come from outside; libmpv's own protocols (edl://, av://, fd://...) could
// reach local files or devices, so they are refused.
bool isPlayableAddress(const std::string& url) {
    return hasScheme(url, "http://") || hasScheme(url, "https://");
}

} // namespace

std::shared_ptr<Player> Player::create() {
    return MpvPlayer::create();
}

std::shared_ptr<MpvPlayer> MpvPlayer::create() {
    // The program caps the arenas at its start; a program that did not still gets the cap for
    // arenas made from here on.
    EngineMemory::limitHeap();
    auto player = std::shared_ptr<MpvPlayer>(new MpvPlayer());
    if (!player->start()) return nullptr;
    return player;
}

bool MpvPlayer::start() {
    mpv_ = mpv_create();
    if (!mpv_) return false;
    const std::string& ao = AudioSession::sharedInstance().audioOutput();
    const std::pair<const char*, std::string> options[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"pause", "yes"},
        {"vo", "libmpv"},
        {"hwdec", "no"},
        // Two decoding threads play 1080p in real time; one per core would hold a picture
        // queue per thread (about 30 MiB more at 720p on eight cores).
        {"vd-lavc-threads", "2"},
        {"ao", ao.empty() ? std::string() : ao},
        {"audio-fallback-to-null", "yes"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        // A playlist still being downloaded has no end tag: play it from its start, not its edge.
        {"demuxer-lavf-o", "live_start_index=0"},
        {"demuxer-max-bytes", "32MiB"},
        {"demuxer-max-back-bytes", "16MiB"},
        {"network-timeout", "20"},
    };
    for (const auto& [name, value] : options)
        if (!value.empty()) mpv_set_option_string(mpv_, name, value.c_str());
    if (mpv_initialize(mpv_) < 0) return false;

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        render_ = nullptr;
        return false;
    }
    bridge_ = new Bridge();
    bridge_->owner = std::static_pointer_cast<MpvPlayer>(shared_from_this());
    mpv_set_wakeup_callback(mpv_, &Bridge::wakeup, bridge_);
    mpv_render_context_set_update_callback(render_, &Bridge::frameReady, bridge_);

    applyVolume();
    volume_ = NotificationCenter::defaultCenter().observe(kSystemVolumeDidChangeNotification, nullptr,
                                                          [this](const Notification&) { applyVolume(); });
    return true;
}

MpvPlayer::~MpvPlayer() {
    MpvPlayer::close();
}

void MpvPlayer::close() {
    volume_.cancel();
    // A closed engine answers nobody: its owner is going away.
    seekDone_ = nullptr;
    item_.reset();
    rate_ = 0;
    if (render_) mpv_render_context_free(render_);
    render_ = nullptr;
    const bool hadEngine = mpv_ != nullptr;
    if (mpv_) mpv_terminate_destroy(mpv_); // joins libmpv's threads
    mpv_ = nullptr;
    delete bridge_;
    bridge_ = nullptr;
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = nullptr;
    std::free(pixels_);
    pixels_ = nullptr;
    if (hadEngine) EngineMemory::releaseFreed();
    Player::close();
}

void MpvPlayer::applyVolume() {
    if (!mpv_) return;
    double v = AudioSession::sharedInstance().outputVolume() * 100.0;
    mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &v);
}

void MpvPlayer::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    if (!mpv_) return;
    if (seekDone_) finishSeek(false);
    item_ = std::move(item);
    entryId_ = -1;
    loaded_ = false;
    seekable_ = false;
    lastTime_ = 0;
    hasFrame_ = false;
    if (!item_) {
        const char* stop[] = {"stop", nullptr};
        mpv_command(mpv_, stop);
        return;
    }
    std::string target = item_->url();
    if (item_->isFile()) {
        // A path that starts like an option or a protocol is still a path.
        if (!target.empty() && target[0] != '/') target = "./" + target;
    } else if (!isPlayableAddress(target)) {
        const char* stop[] = {"stop", nullptr};
        mpv_command(mpv_, stop);
        auto failed = item_;
        dispatch::async([weak = std::weak_ptr<PlayerItem>(failed)] {
            if (auto i = weak.lock()) i->fail(PlayerItem::EngineKey(), "unsupported address");
        });
        return;
    }
    const char* load[] = {"loadfile", target.c_str(), "replace", nullptr};
    mpv_node result;
    if (mpv_command_ret(mpv_, load, &result) < 0) {
        item_->fail(PlayerItem::EngineKey(), "cannot open");
        return;
    }
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i)
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                entryId_ = result.u.list->values[i].u.int64;
    }
    mpv_free_node_contents(&result);
}

void MpvPlayer::setRate(double rate) {
    if (!mpv_) return;
    rate_ = std::max(0.0, rate);
    if (rate_ > 0) mpv_set_property(mpv_, "speed", MPV_FORMAT_DOUBLE, &rate_);
    int pause = rate_ > 0 ? 0 : 1;
    mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &pause);
}

double MpvPlayer::currentTime() const {
    if (!mpv_ || !item_) return 0;
    if (seekDone_) return seekTarget_; // where the player is going, as the slider expects
    if (!loaded_) return 0;
    // Between libmpv reaching the end and the main thread hearing of it the position is gone:
    // keep the last one.
    double t = 0;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0) lastTime_ = std::max(0.0, t);
    return lastTime_;
}

void MpvPlayer::seekTo(double seconds, std::function<void(bool)> completion) {
    if (!mpv_ || !item_ || item_->status() == PlayerItemStatus::Failed) {
        dispatch::async([completion] { completion(false); });
        return;
    }
    if (seekDone_) finishSeek(false);
    seekDone_ = std::move(completion);
    seekTarget_ = std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
    seekSent_ = seekTaken_ = false;
    ++seekToken_;
    if (loaded_) issueSeek();
}

void MpvPlayer::issueSeek() {
    double d = item_ ? item_->duration() : NAN;
    double target = std::isfinite(d) ? std::min(seekTarget_, d) : seekTarget_;
    if (!seekable_ && !isCached(target)) {
        // A stream that cannot seek (a playlist still growing) seeks only within what the engine
        // holds; elsewhere libmpv takes the command and never moves, which would leave the seek
        // pending and the time at its target for good.
        seekSent_ = true;
        dispatch::async(
            [weak = std::weak_ptr<MpvPlayer>(std::static_pointer_cast<MpvPlayer>(shared_from_this())),
             token = seekToken_] {
                auto self = weak.lock();
                if (self && self->seekDone_ && self->seekToken_ == token) self->finishSeek(false);
            });
        return;
    }
    std::string text = std::to_string(target);
    const char* args[] = {"seek", text.c_str(), "absolute+exact", nullptr};
    seekSent_ = true;
    if (mpv_command_async(mpv_, kSeekReplyBase + seekToken_, args) < 0) finishSeek(false);
}

bool MpvPlayer::isCached(double seconds) const {
    mpv_node state;
    if (mpv_get_property(mpv_, "demuxer-cache-state", MPV_FORMAT_NODE, &state) < 0) return false;
    const mpv_node* ranges = nullptr;
    if (state.format == MPV_FORMAT_NODE_MAP)
        for (int i = 0; i < state.u.list->num; ++i)
            if (std::strcmp(state.u.list->keys[i], "seekable-ranges") == 0 &&
                state.u.list->values[i].format == MPV_FORMAT_NODE_ARRAY)
                ranges = &state.u.list->values[i];
    bool inside = false;
    for (int i = 0; ranges && i < ranges->u.list->num && !inside; ++i) {
        const mpv_node& range = ranges->u.list->values[i];
        if (range.format != MPV_FORMAT_NODE_MAP) continue;
        double start = NAN, end = NAN;
        for (int k = 0; k < range.u.list->num; ++k) {
            const mpv_node& v = range.u.list->values[k];
            if (v.format != MPV_FORMAT_DOUBLE) continue;
            if (std::strcmp(range.u.list->keys[k], "start") == 0) start = v.u.double_;
            if (std::strcmp(range.u.list->keys[k], "end") == 0) end = v.u.double_;
        }
        inside = seconds >= start && seconds <= end;
    }
    mpv_free_node_contents(&state);
    return inside;
}

void MpvPlayer::finishSeek(bool finished) {
    auto done = std::exchange(seekDone_, nullptr);
    seekSent_ = seekTaken_ = false;
    if (done) done(finished);
    if (finished) notifyTimeObservers();
}

void MpvPlayer::drainEvents() {
    if (!bridge_) return;
    auto keep = shared_from_this(); // a handler may let go of the player
    bridge_->eventsPosted = false;
    while (mpv_) {
        mpv_event* e = mpv_wait_event(mpv_, 0);
        if (e->event_id == MPV_EVENT_NONE) break;
        handle(*e);
    }
}

void MpvPlayer::handle(const mpv_event& e) {
    switch (e.event_id) {
    case MPV_EVENT_START_FILE: {
        auto* s = static_cast<mpv_event_start_file*>(e.data);
        if (entryId_ < 0 && item_) entryId_ = s->playlist_entry_id; // libmpv did not say at load
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (item_ && !loaded_) itemLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        auto* end = static_cast<mpv_event_end_file*>(e.data);
        if (item_ && end->playlist_entry_id == entryId_) itemEnded(end->reason, end->error);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (seekDone_ && seekTaken_) finishSeek(true);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (seekDone_ && seekSent_ && e.reply_userdata == kSeekReplyBase + seekToken_) {
            if (e.error < 0)
                finishSeek(false);
            else
                seekTaken_ = true;
        }
        break;
    default:
        break;
    }
}

void MpvPlayer::itemLoaded() {
    loaded_ = true;
    int seekable = 0;
    seekable_ = mpv_get_property(mpv_, "seekable", MPV_FORMAT_FLAG, &seekable) >= 0 && seekable;
    // A stream that cannot seek is a playlist without its end: it has no length. libmpv stretches
    // its unknown length to the furthest point the demuxer has read, which would cap every seek
    // there. A seekable stream's length is its container's from the opening on.
    double d = NAN;
    if (seekable_ && (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &d) < 0 || !(d > 0))) d = NAN;
    auto item = item_;
    item->becomeReady(PlayerItem::EngineKey(), d);
    if (item_ == item && seekDone_ && !seekSent_) issueSeek();
}

void MpvPlayer::itemEnded(int reason, int error) {
    auto item = item_;
    if (reason == MPV_END_FILE_REASON_EOF && loaded_) {
        if (seekDone_) finishSeek(false);
        NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, item.get());
        // The finished item leaves the queue, unless a handler already replaced it.
        if (item_ == item) {
            item_.reset();
            entryId_ = -1;
            loaded_ = false;
        }
        // The item's threads have gone with its buffers.
        EngineMemory::releaseFreed();
        return;
    }
    if (reason != MPV_END_FILE_REASON_ERROR && reason != MPV_END_FILE_REASON_EOF) return; // replaced
    std::string why = error < 0 ? mpv_error_string(error) : "no playable stream";
    if (seekDone_) finishSeek(false);
    if (!loaded_) {
        item->fail(PlayerItem::EngineKey(), why);
        return;
    }
    NotificationCenter::defaultCenter().post(kPlayerItemFailedToPlayToEndTimeNotification, item.get(),
                                             {{"error", why}});
}

void MpvPlayer::renderFrame(bool fromUpdate) {
    if (!render_) return;
    uint64_t flags = mpv_render_context_update(render_);
    if (fromUpdate && !(flags & MPV_RENDER_UPDATE_FRAME)) return;
    if (!frame_ || frameWidth_ != wantWidth_ || frameHeight_ != wantHeight_) {
        if (frame_) cairo_surface_destroy(frame_);
        std::free(pixels_);
        frameWidth_ = wantWidth_;
        frameHeight_ = wantHeight_;
        size_t stride = (static_cast<size_t>(frameWidth_) * 4 + 63) / 64 * 64;
        pixels_ = static_cast<unsigned char*>(std::aligned_alloc(64, stride * frameHeight_));
        std::memset(pixels_, 0, stride * frameHeight_);
        frame_ = cairo_image_surface_create_for_data(pixels_, CAIRO_FORMAT_RGB24, frameWidth_, frameHeight_,
                                                     static_cast<int>(stride));
    }
    int size[2] = {frameWidth_, frameHeight_};
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(frame_));
    cairo_surface_flush(frame_);
    // Cairo's RGB24 is a native-endian 32-bit word: blue first in memory on this machine.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},      {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, pixels_},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(render_, params) < 0) return;
    cairo_surface_mark_dirty(frame_);
    if (item_ && loaded_) hasFrame_ = true;
    if (fromUpdate) notifyVideoFrame();
}

bool MpvPlayer::drawVideo(cairo_t* cr, ui::Size size) {
    if (!hasFrame_ || !frame_ || size.width <= 0 || size.height <= 0) return false;
    double w = size.width, h = size.height;
    cairo_user_to_device_distance(cr, &w, &h);
    int pw = std::clamp(static_cast<int>(std::lround(std::fabs(w))), 1, 4096);
    int ph = std::clamp(static_cast<int>(std::lround(std::fabs(h))), 1, 4096);
    if (pw != frameWidth_ || ph != frameHeight_) {
        wantWidth_ = pw;
        wantHeight_ = ph;
        renderFrame(false); // the same picture again, at the new size
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    cairo_scale(cr, size.width / frameWidth_, size.height / frameHeight_);
    cairo_set_source_surface(cr, frame_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

} // namespace platform::media
