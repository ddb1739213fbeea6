// The Player on libmpv. Video goes through libmpv's software renderer into a Cairo picture that a
// PlayerLayer draws; audio to the audio session's output at its volume. libmpv's threads only wake
// the main queue, so every reaction runs on the main thread, and close() joins them.
#pragma once
#include <cstdint>

#include "platform/media/Player.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::media {

class MpvPlayer : public Player {
  public:
    // Null when libmpv cannot start.
    static std::shared_ptr<MpvPlayer> create();
    ~MpvPlayer() override;

    std::shared_ptr<PlayerItem> currentItem() const override { return item_; }
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item) override;
    double rate() const override { return rate_; }
    void setRate(double rate) override;
    double currentTime() const override;
    void seekTo(double seconds, std::function<void(bool finished)> completion) override;
    bool drawVideo(cairo_t* cr, ui::Size size) override;
    void close() override;

  private:
    struct Bridge;
    MpvPlayer() = default;
    bool start();
    void drainEvents();
    void handle(const mpv_event& e);
    void itemLoaded();
    void itemEnded(int reason, int error);
    void issueSeek();
    bool isCached(double seconds) const; // within what the engine holds and can seek in
    void finishSeek(bool finished);
    void renderFrame(bool fromUpdate);
    void applyVolume();

    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    Bridge* bridge_ = nullptr;

    std::shared_ptr<PlayerItem> item_;
    int64_t entryId_ = -1; // libmpv's playlist entry of item_
    bool loaded_ = false;
    bool seekable_ = false; // as libmpv told at loading
    double rate_ = 0;
    mutable double lastTime_ = 0;

    // One seek at a time: a new one cuts the last short. Sent once the item is loaded; lands at the
    // first playback restart after libmpv took the command.
    std::function<void(bool)> seekDone_;
    double seekTarget_ = 0;
    uint64_t seekToken_ = 0;
    bool seekSent_ = false;
    bool seekTaken_ = false;

    // The latest picture, in pixels; rendered at the size the layer last drew at.
    cairo_surface_t* frame_ = nullptr;
    unsigned char* pixels_ = nullptr;
    int frameWidth_ = 0, frameHeight_ = 0;
    int wantWidth_ = 320, wantHeight_ = 180;
    bool hasFrame_ = false;

    Subscription volume_;
};

} // namespace platform::media
