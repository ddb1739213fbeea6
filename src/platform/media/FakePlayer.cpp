/*
 * Simulates playback from a position taken at an anchor time and a rate: the current time is
 * position_ plus elapsed Clock time times the rate, capped at a finite duration. anchor must run
 * before the rate or the item changes, and scheduleEnd re-arms a one-shot timer that calls
 * playToEnd. A new seek, a replacement or a close bumps seekToken_, so a finishSeek posted for an
 * older request does nothing.
 */
#include "platform/media/FakePlayer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform::media {

std::shared_ptr<FakePlayer> FakePlayer::create() {
    return std::shared_ptr<FakePlayer>(new FakePlayer());
}

FakePlayer::~FakePlayer() {
    FakePlayer::close();
}

namespace {
bool isReady(const std::shared_ptr<PlayerItem>& item) {
    return item && item->status() == PlayerItemStatus::ReadyToPlay;
}
} // namespace

void FakePlayer::anchor() {
    // currentTime still reads the old anchor and rate here, which is why anchor must run before
    // they change.
    position_ = currentTime();
    anchorTime_ = Clock::now();
}

double FakePlayer::currentTime() const {
    if (!item_) return 0;
    if (!isReady(item_) || rate_ == 0) return position_;
    // Example: position 10, with 2 seconds on the clock at rate 1.5, gives 13; for a 12-second
    // item it reports 12.
    double t = position_ + (Clock::now() - anchorTime_) * rate_;
    double d = item_->duration();
    return std::isfinite(d) ? std::min(t, d) : t;
}

void FakePlayer::scheduleEnd() {
    endTimer_.cancel();
    if (!isReady(item_) || rate_ == 0 || !std::isfinite(item_->duration())) return;
    // The time left is in clock seconds: duration 40 at position 10 and rate 2 fires after 15.
    double left = std::max(0.0, (item_->duration() - position_) / rate_);
    endTimer_.start(left, [this] { playToEnd(); });
}

void FakePlayer::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    if (closed_) return;
    endTimer_.cancel();
    // Bumping the token voids any finishSeek already posted for the old item. Its completion is
    // instead answered false on the next turn.
    ++seekToken_;
    if (auto seek = std::exchange(pendingSeek_, nullptr)) dispatch::async([seek] { seek(false); });
    item_ = std::move(item);
    position_ = 0;
    anchorTime_ = Clock::now();
    if (item_) opened_.push_back(item_->url());
}

void FakePlayer::setRate(double rate) {
    if (closed_) return;
    anchor();
    // Negative rates become 0, which pauses; scheduleEnd then leaves the end timer cancelled.
    rate_ = std::max(0.0, rate);
    scheduleEnd();
}

void FakePlayer::seekTo(double seconds, std::function<void(bool)> completion) {
    if (closed_ || !item_) {
        dispatch::async([completion] { completion(false); });
        return;
    }
    seeks_.push_back(seconds);
    if (auto old = std::exchange(pendingSeek_, nullptr)) dispatch::async([old] { old(false); });
    pendingSeek_ = std::move(completion);
    pendingTarget_ = seconds;
    int token = ++seekToken_;
    // A seek on an item that is not ready stays pending until makeReady finishes it.
    if (isReady(item_))
        dispatch::async([weak = std::weak_ptr<Player>(shared_from_this()), this, token] {
            if (weak.lock()) finishSeek(token);
        });
}

void FakePlayer::finishSeek(int token) {
    if (token != seekToken_ || !pendingSeek_ || !isReady(item_)) return;
    double d = item_->duration();
    // The target is clamped to 0 through the duration: a seek to 50 on a 40-second item lands on
    // 40, and a seek to -3 lands on 0.
    position_ = std::max(0.0, std::isfinite(d) ? std::min(pendingTarget_, d) : pendingTarget_);
    anchorTime_ = Clock::now();
    scheduleEnd();
    auto done = std::exchange(pendingSeek_, nullptr);
    done(true);
    notifyTimeObservers();
}

bool FakePlayer::drawVideo(cairo_t* cr, ui::Size size) {
    if (!isReady(item_)) return false;
    // A flat grey picture: enough for a snapshot to show that video is up.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

void FakePlayer::close() {
    if (closed_) return;
    closed_ = true;
    endTimer_.cancel();
    ++seekToken_;
    // Unlike a replaced item, a closed engine answers nobody: its owner is going away.
    pendingSeek_ = nullptr;
    item_.reset();
    rate_ = 0;
    Player::close();
}

void FakePlayer::makeReady(double duration) {
    if (!item_) return;
    auto item = item_;
    anchor();
    item->becomeReady(PlayerItem::EngineKey(), duration);
    if (item != item_) return; // a handler moved on
    // Resetting the anchor here keeps the time spent before and during becomeReady from counting
    // as played.
    anchorTime_ = Clock::now();
    scheduleEnd();
    // A seek asked for before the item was ready lands now, synchronously, under the current
    // token.
    if (pendingSeek_) finishSeek(seekToken_);
}

void FakePlayer::failItem(const std::string& error) {
    if (!item_) return;
    endTimer_.cancel();
    item_->fail(PlayerItem::EngineKey(), error);
}

void FakePlayer::failToEnd(const std::string& error) {
    if (!item_) return;
    endTimer_.cancel();
    // The item stays current and the rate is unchanged; anchor only folds the elapsed time into
    // position_.
    anchor();
    auto item = item_;
    NotificationCenter::defaultCenter().post(kPlayerItemFailedToPlayToEndTimeNotification, item.get(),
                                             {{"error", error}});
}

void FakePlayer::playToEnd() {
    if (!item_) return;
    endTimer_.cancel();
    auto item = item_;
    double d = item->duration();
    if (std::isfinite(d)) position_ = d;
    anchorTime_ = Clock::now();
    NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, item.get());
    // Then the finished item leaves the queue, unless a handler already replaced it.
    if (item_ == item) replaceCurrentItem(nullptr);
}

} // namespace platform::media
