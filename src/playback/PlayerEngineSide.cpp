// The player's side of the media engine: opening items, the time display, the programme length,
// readiness (start report, resume, the site's skip), the end of an item, failures and the
// measuring of a downloaded episode that is still growing.
#include <cstdio>

#include "core/CommonFunction.h"
#include "core/SiteInfo.h"
#include "core/SqliteHandle.h"
#include "core/VideoHistory.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "download/LocalPlaylist.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "playback/PlayerRules.h"
#include "playback/PlayerSession.h"
#include "playback/PlayerViewController.h"

using namespace platform::ui;

bool PlayerViewController::itemIsFile() const {
    // Only a downloaded MP4 is opened as a file; an online MP4 is an address.
    return isLocal_ && videoPlay_ && videoPlay_->isMp4();
}

void PlayerViewController::createAvPlayer() {
    if (closed_) return;
    if (!currentPlayUrl_ || currentPlayUrl_->empty() || (isLocal_ && localServerFailed_ && !itemIsFile())) {
        loadFailed();
        return;
    }
    if (session_->hasPlayer()) {
        // A first item that failed leaves the engine in place: the next one reuses it.
        replacePlayerItem();
        return;
    }
    itemReady_ = false;
    session_->createPlayer(*currentPlayUrl_, itemIsFile());
    playerTime();
    if (auto video = session_->videoView()) {
        video->setFrame(view().bounds());
        video->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        view().addSubview(video);
    }
    isPlaying_ = true;
    session_->play();
    bringControlsToFront();
    showLoadingView(std::nullopt, false);
}

void PlayerViewController::replacePlayerItem() {
    if (closed_) return;
    if (!currentPlayUrl_ || currentPlayUrl_->empty()) {
        loadFailed();
        return;
    }
    if (!session_->hasPlayer()) {
        createAvPlayer();
        return;
    }
    itemReady_ = false;
    session_->replaceItem(*currentPlayUrl_, itemIsFile());
    playerTime();
    session_->play();
    isPlaying_ = true;
}

void PlayerViewController::playerTime() {
    // The session reports the item's length when it is known (durationLoaded).
}

void PlayerViewController::durationLoaded(std::optional<double> seconds) {
    if (closed_) return;
    if (!seconds) {
        loadFailed();
        return;
    }
    itemTime_ = *seconds;
    movieLength_ = *seconds;
    // The bars come back with this item's time, not with where the last one stopped: a new episode
    // from its start, a definition switch from where it will resume.
    showTime(changeDefinition_ ? currentPlaytime_ : 0);
    showBarsForNewItem();
    loadingTip(true, false);
    if (isLocal_ && !localCompleted_ && videoPlay_ && !videoPlay_->isMp4() && !session_->syncRunning())
        session_->startSync([this] { syncM3u8Time(); });
}

void PlayerViewController::timeTick(double elapsed) {
    if (gestureType_ == 3) return;
    showTime(elapsed);
}

void PlayerViewController::showTime(double elapsed) {
    sl_progress_->setValue(PlayerRules::sliderValue(elapsed, movieLength_));
    lb_current_->setText(CommonFunction::playTimeText(elapsed));
    lb_remaining_->setText(
        CommonFunction::playTimeText(PlayerRules::usableLength(movieLength_) ? movieLength_ - elapsed : 0));
}

void PlayerViewController::itemStatusChanged(int status) {
    if (closed_) return;
    switch (static_cast<PlayerSession::ItemStatus>(status)) {
    case PlayerSession::ItemStatus::Unknown:
        hideLoadingView();
        break;
    case PlayerSession::ItemStatus::Failed:
        cancelDelayedCalls();
        view_bottom_->setHidden(true);
        isError_ = true;
        dropCurrentItem();
        hideLoadingView();
        loadingTip(false, true);
        break;
    case PlayerSession::ItemStatus::ReadyToPlay:
        readyToPlay();
        break;
    }
}

void PlayerViewController::readyToPlay() {
    isError_ = false;
    itemReady_ = true;
    episodePlayed_ = true;
    hideLoadingView();
    loadingTip(true, false);
    if (!firstLoading_ && !showInterstitial_ && adSwitch_ && adSwitch_->interstitialFinish()) {
        adSwitch_->presentInterstitial();
        showInterstitial_ = true;
    }
    if (showServerTip_ && !isLocal_) {
        showServerTip_ = false;
        loadServerTip();
    }
    if (firstLoading_) {
        reportAction("start");
        firstLoading_ = false;
        scheduleBarsHide();
        if (adVod_ && adVod_->interstitialFinish() && !showInterstitial_) {
            adVod_->presentInterstitial();
            showInterstitial_ = true;
        }
        startPositionOfFirstItem();
    } else if (!changeDefinition_) {
        reportAction("switch");
    }
    if (changeDefinition_) {
        changeDefinition_ = false;
        if (PlayerRules::usableLength(movieLength_)) {
            sl_progress_->setValue(PlayerRules::sliderValue(currentPlaytime_, movieLength_));
            scrubbingDidEnd();
        }
    }
}

void PlayerViewController::startPositionOfFirstItem() {
    const auto record = SqliteHandle::queryHistory(episodeKey(), std::nullopt, std::nullopt);
    std::optional<double> start;
    if (record)
        start = record->playtime();
    else if (isLocal_)
        start = 0;
    else if (siteInfo_ && siteInfo_->skip() > 1)
        start = siteInfo_->skip();
    // Without a usable length there is nothing to take a fraction of: play from where it is.
    if (!start || !PlayerRules::usableLength(movieLength_)) {
        if (start) sl_progress_->setValue(0);
        return;
    }
    sl_progress_->setValue(PlayerRules::sliderValue(*start, movieLength_));
    scrubbingDidEnd();
    if (customAdView_) view().bringSubviewToFront(customAdView_.get());
}

void PlayerViewController::playerItemDidReachEnd(bool currentItem) {
    if (closed_) return;
    if (showInterstitial_ && !isPlaying_) return;
    if (!currentItem) return;
    addHistory();
    isPlaying_ = false;
    ++currentVideoIndex_;
    if (!episodeInList_ || !canChooseOther_ || currentVideoIndex_ >= subMovies_.size()) {
        event_touch_close();
        view_nav_->setHidden(false);
        Application::sharedApplication().setStatusBarHidden(false, false);
        playDone_ = true;
        return;
    }
    btn_definition_->setHidden(true);
    videoPlay_ = subMovies_[currentVideoIndex_];
    getPlayUrl();
    playOther();
}

void PlayerViewController::playerItemFaildReachEnd(const std::string& description) {
    std::printf("%s\n", description.c_str());
    std::fflush(stdout);
    loadFailed();
}

void PlayerViewController::loadFailed() {
    if (closed_) return;
    dropCurrentItem();
    isError_ = true;
    hideLoadingView();
    loadingTip(false, true);
}

void PlayerViewController::dropCurrentItem() {
    itemReady_ = false;
    session_->dropItem();
}

void PlayerViewController::syncM3u8Time() {
    if (closed_) return;
    const bool complete = SqliteHandle::completedByVideo(episodeVid(), episodeSite(), episodeNumber());
    // The server serves this file; reading it here spares a request to ourselves on the main thread.
    const auto text =
        LocalPlaylist::readFile(platform::Paths::documents() + "/http/" + episodeSite() + "/" + episodeVid() +
                                "/" + episodeNumber() + "/" + std::string(LocalPlaylist::kFileName));
    if (complete) session_->stopSync();
    if (!text) return; // keep the length measured last
    movieLength_ = PlayerRules::measuredLength(*text, complete);
    itemTime_ = static_cast<float>(movieLength_);
}

void PlayerViewController::updateProfressTimeLable() {
    const auto [top, bottom] =
        PlayerRules::progressTexts(movieLength_, sl_progress_->value(), ProgressBeginToMove_);
    lb_progress_top_->setText(top);
    lb_progress_bottom_->setText(bottom);
}
