// The player's reactions to hands and device: bars, play and pause, progress and volume sliders,
// gestures, the screen lock and activation.
#include "core/VideoPlay.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "playback/PlayerControlsMath.h"
#include "playback/PlayerRules.h"
#include "playback/PlayerSession.h"
#include "playback/PlayerViewController.h"

using namespace platform::ui;
using player_controls::Gesture;

namespace {
const Color kGrey = Color::rgb255(186, 186, 186);
constexpr const char* kBarsShownSelector = "controlBarDisplay:finished";

platform::media::AudioSession& audio() {
    return platform::media::AudioSession::sharedInstance();
}

bool barsHidden(const LayoutConstraint& top, const LayoutConstraint& bottom) {
    return top.constant() != 0 && bottom.constant() != 0;
}

bool hasPlayUrls(const std::shared_ptr<VideoPlay>& episode) {
    return episode && episode->play_urls() && !episode->play_urls()->empty();
}
} // namespace

// --- bars

void PlayerViewController::controlBarDisplay(bool show) {
    view_nav_->layoutIfNeeded();
    view_bottom_->layoutIfNeeded();
    View::animate(player_controls::kBarAnimationSeconds, [&] {
        if (show) {
            topViewCon_->setConstant(0);
            bottomViewCon_->setConstant(0);
        } else {
            view_volume_->setHidden(true);
            if (view_submovies_) {
                view_submovies_->setHidden(true);
                btn_submoviews_->setTitleColor(kGrey);
            }
            if (hasPlayUrls(videoPlay_)) {
                view_definition_->setHidden(true);
                btn_definition_->setTitleColor(kGrey);
                btn_definition_->setImage(Image::named("player_arrow_drop_down"));
            }
            topViewCon_->setConstant(player_controls::kTopBarHiddenOffset);
            bottomViewCon_->setConstant(player_controls::kBottomBarHiddenOffset);
        }
        view().layoutIfNeeded();
        Application::sharedApplication().setStatusBarHidden(!show);
    });
    // The animation's end is one of the screen's delayed calls, so closing the screen cancels it.
    if (show)
        platform::DelayedCalls::perform(this, kBarsShownSelector, player_controls::kBarAnimationSeconds, [this] {
            view_volume_->setHidden(false);
            scheduleBarsHide();
        });
}

void PlayerViewController::showBarsForNewItem() {
    // Each item starts with the bars in one state, as the first one does: all of them in place
    // (whatever a tap, the lock or the end of the last item left), then hidden five seconds later.
    platform::DelayedCalls::cancel(this, kBarsShownSelector);
    View::performWithoutAnimation([&] {
        topViewCon_->setConstant(0);
        bottomViewCon_->setConstant(0);
        view_nav_->setHidden(false);
        view_bottom_->setHidden(false);
        view_volume_->setHidden(false);
        view().layoutIfNeeded();
    });
    Application::sharedApplication().setStatusBarHidden(false);
    scheduleBarsHide();
}

// --- play and pause

void PlayerViewController::event_touch_vplay() {
    isPlaying_ = !isPlaying_;
    if (!isPlaying_) {
        session_->pause();
        if (ad_) ad_->loadAd();
    } else {
        reportAction("recovery");
        session_->play();
        if (adVod_) adVod_->destroyAdView();
    }
}

void PlayerViewController::showPlayState(bool playing) {
    // The one place that sets the icon: every path that starts or stops the engine (the button, a
    // definition switch, the next episode, a seek's end, activation, the network hold) lands here.
    if (btn_play_) btn_play_->setImage(Image::named(playing ? "pause_nor.png" : "play_nor.png"));
}

// --- screen lock

void PlayerViewController::event_touch_lockScreen() {
    locked_ = !locked_;
    if (locked_) {
        controlBarDisplay(false);
        btn_big_lock_ctrl_->setHidden(false);
        btn_big_lock_ctrl_->setImage(Image::named("player_big_lock_closed"));
        btn_lock_ctrl_->setImage(Image::named("player_lock_closed"));
    } else {
        btn_big_lock_ctrl_->setHidden(true);
        controlBarDisplay(true);
        btn_lock_ctrl_->setImage(Image::named("player_lock_open"));
        btn_big_lock_ctrl_->setImage(Image::named("player_big_lock_open"));
    }
}

// --- progress slider and seeking

void PlayerViewController::scrubbingDidBegin() {
    gestureType_ = static_cast<std::int64_t>(Gesture::Progress);
    ProgressBeginToMove_ = sl_progress_->value();
    view_progress_->setHidden(false);
}

void PlayerViewController::scrubbing() {
    updateProfressTimeLable();
}

void PlayerViewController::scrubbingDidEnd() {
    gestureType_ = static_cast<std::int64_t>(Gesture::None);
    view_progress_->setHidden(true);
    scrubberIsScrolling();
}

void PlayerViewController::scrubberIsScrolling() {
    // Without an item there is nothing to seek in, and an overlay shown now would never go.
    if (closed_ || !session_->hasCurrentItem()) return;
    showLoadingView(std::nullopt, false);
    const double target = PlayerRules::seekTarget(sl_progress_->value(), movieLength_);
    updateProfressTimeLable();
    std::weak_ptr<PlayerViewController> weak = self();
    session_->seekTo(static_cast<double>(player_controls::positionInItem(target, itemTime_)),
                     [weak](bool finished) {
                         auto screen = weak.lock();
                         if (!finished || !screen || screen->closed_) return;
                         screen->hideLoadingView();
                         if (screen->isPlaying_) screen->session_->play();
                     });
}

// --- volume

void PlayerViewController::volumeSliderValueChanged(Slider& slider) {
    audio().setOutputVolume(slider.value());
    volumeImageChange(slider.value());
}

void PlayerViewController::volumeAdd(double step) {
    audio().setOutputVolume(static_cast<float>(audio().outputVolume() + step));
    sl_volume_->setValue(audio().outputVolume());
    volumeImageChange(sl_volume_->value());
}

void PlayerViewController::systemVolumeChanged(const platform::Notification&) {
    sl_volume_->setValue(audio().outputVolume());
    volumeImageChange(sl_volume_->value());
}

void PlayerViewController::volumeImageChange(float volume) {
    img_volume_->setImage(Image::named(volume != 0 ? "volume" : "volume_mute"));
}

// --- activation

void PlayerViewController::becomeActive() {
    isPlaying_ = false;
    session_->pause();
    const std::shared_ptr<PlayerAdPlacement> placements[] = {adVod_, ad_, adSwitch_};
    bool followedAnAd = false;
    for (const auto& p : placements) followedAnAd = followedAnAd || (p && p->interstitialClick());
    if (!showInterstitial_ && !followedAnAd && ad_) ad_->loadAd();
    for (const auto& p : placements)
        if (p && p->interstitialClick()) p->setInterstitialClick(false);
}

// --- touches on the picture

void PlayerViewController::touchesBegan(const std::vector<Touch>&) {
    originalLocation_ = Point{0, 0};
    ProgressBeginToMove_ = sl_progress_->value();
}

void PlayerViewController::touchesMoved(const std::vector<Touch>& touches) {
    if (firstLoading_ || !session_->hasPlayer() || !session_->hasCurrentItem() || showInterstitial_ ||
        locked_ || touches.empty())
        return;
    const Point p = touches.front().locationIn(&view());
    const Point o = originalLocation_;
    if (p == o) return;
    originalLocation_ = p;
    if (o == Point{0, 0}) return; // the first move of the touch only marks where it is
    const double dx = p.x - o.x;
    const double dy = p.y - o.y;
    if (gestureType_ == static_cast<std::int64_t>(Gesture::None)) {
        const Gesture g = player_controls::classify(dx, dy);
        gestureType_ = static_cast<std::int64_t>(g);
        if (g == Gesture::Progress) view_progress_->setHidden(false);
    }
    switch (static_cast<Gesture>(gestureType_)) {
    case Gesture::Volume:
        volumeAdd(player_controls::volumeStepForMove(dy));
        break;
    case Gesture::Progress:
        if (std::fabs(dx) > std::fabs(dy)) {
            sl_progress_->setValue(
                static_cast<float>(player_controls::draggedProgress(sl_progress_->value(), dx, dy)));
            updateProfressTimeLable();
        }
        break;
    case Gesture::None:
        break;
    }
}

void PlayerViewController::touchesEnded(const std::vector<Touch>& touches) {
    if (showInterstitial_ || touches.empty()) return;
    const Point p = touches.front().locationIn(&view());
    if (gestureType_ == static_cast<std::int64_t>(Gesture::None) && !view_bottom_->frame().contains(p) && !view_tip_->frame().contains(p)) {
        if (locked_)
            btn_big_lock_ctrl_->setHidden(!btn_big_lock_ctrl_->hidden());
        else
            controlBarDisplay(barsHidden(*topViewCon_, *bottomViewCon_));
        return;
    }
    endGesture();
}

void PlayerViewController::touchesCancelled(const std::vector<Touch>&) {
    // A touch taken away mid-drag ends its gesture as a lifted finger would, so the time display
    // does not stay frozen on a scrub that never ends.
    endGesture();
}

void PlayerViewController::endGesture() {
    const auto g = static_cast<Gesture>(gestureType_);
    gestureType_ = static_cast<std::int64_t>(Gesture::None);
    view_progress_->setHidden(true);
    if (g == Gesture::Progress) scrubberIsScrolling();
}
