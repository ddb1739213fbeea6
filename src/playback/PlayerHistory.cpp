// History, reports and close; moving between episodes and definitions; the finder's results; the
// operator's notice scrolling along its bar.
#include <cctype>
#include <chrono>
#include <cstdio>

#include "core/ApiResponse.h"
#include "core/AppState.h"
#include "core/Communication.h"
#include "core/SiteInfo.h"
#include "core/SqliteHandle.h"
#include "core/VideoHistory.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Screen.h"
#include "playback/PlayerRules.h"
#include "playback/PlayerSession.h"
#include "playback/PlayerViewController.h"

using namespace platform::ui;

namespace {
// The definition and episode buttons switch between grey and blue as their panels close and open.
const Color kGrey = Color::rgb255(186, 186, 186);
const Color kSelectedBlue = Color::rgb255(45, 187, 255);
// The notice moves 2 points every 0.04 s, 50 points a second, and its shown time is counted in the
// same ticks.
constexpr double kMarqueeInterval = 0.04;
constexpr double kMarqueeStep = 2;

} // namespace

void PlayerViewController::addHistory() {
    // Only an episode that really played (ready, with a length) replaces the record it had; one
    // that played keeps its position through a definition switch, whose item is dropped meanwhile.
    if (!currentPlayUrl_ || isError_ || !episodePlayed_ || !PlayerRules::usableLength(movieLength_) ||
        !videoPlay_)
        return;
    VideoHistory h;
    h.setM3u8Md5(episodeKey());
    h.setVideoid(episodeVid());
    h.setVideoTitle(videoInfo_ ? videoInfo_->title() : std::nullopt);
    h.setSite(episodeSite());
    h.setNumber(episodeNumber());
    h.setNumberTitle(videoPlay_->title());
    h.setIsLocal(isLocal_);
    h.setIsMp4(videoPlay_->isMp4());
    h.setIsPage(false);
    h.setViewTime(platform::dateText(std::chrono::system_clock::now(), "yyyy-MM-dd HH:mm:ss"));
    // While a switch waits for its item, the position is the one it will resume at.
    h.setPlaytime(changeDefinition_ ? currentPlaytime_
                                    : PlayerRules::storedPlaytime(sl_progress_->value(), movieLength_));
    // Each caller that leaves an episode (close, next, reaching the end, picking another) runs
    // this before videoPlay_ changes, so the record belongs to the episode being left.
    SqliteHandle::addHistory(h);
}

// Without a request object nothing is sent, and an episode with no vid is reported under the id
// local; the action is a word such as start, switch or recovery.
void PlayerViewController::reportAction(const std::string& action) {
    if (!comm_) return;
    const std::string id = videoPlay_ && videoPlay_->vid() ? *videoPlay_->vid() : "local";
    comm_->setNeedDecrypt(true);
    comm_->startRequestGet(Communication::buildUrl("movieview.php", 1).value_or(""), "report",
                           platform::Json{{"id", id}, {"action", action}});
}

// Runs once: closed_ is set first, and the finder and network callbacks check it, so answers
// arriving after closing do nothing. Observers, engine, ads, timers and requests stop before the
// history save, which still reads the slider and length left behind.
void PlayerViewController::event_touch_close() {
    if (closed_) return;
    closed_ = true;
    volumeObserver_ = {};
    activeObserver_ = {};
    session_->close();
    leaveAds();
    marqueeTimer_.cancel();
    if (parser_) {
        parser_->stopParse();
        parser_->setDelegate({});
        parser_.reset();
    }
    startTimer_.cancel();
    cancelDelayedCalls();
    if (comm_) {
        comm_->cancelRequest();
        comm_->setRequestDelegate(nullptr);
    }
    addHistory();
    AppState::shared().setInPlayer(false);
    presence_.reset(); // the application state and the controls let go of this player
    Application::sharedApplication().setStatusBarHidden(false, false);
    // keep holds the controller alive until the dismissal ends, so its title, site and episode can
    // be handed over; the delegate is held weakly, and one already gone is told nothing.
    auto keep = self();
    std::weak_ptr<PlayerDelegate> weakDelegate = delegate_;
    dismissViewControllerAnimated(true, [keep, weakDelegate] {
        auto d = weakDelegate.lock();
        if (d && d->implementsPlayCompleted())
            d->playCompleted(keep->videoInfo_, keep->siteInfo_, keep->videoPlay_);
    });
}

// Ignored while an interstitial holds the paused picture, outside a list, or on the last episode:
// unlike reaching the end, the next button never closes the player.
void PlayerViewController::event_touch_next() {
    if (closed_ || (showInterstitial_ && !isPlaying_)) return;
    if (!episodeInList_ || !canChooseOther_ || currentVideoIndex_ + 1 >= subMovies_.size()) return;
    addHistory();
    isPlaying_ = false;
    ++currentVideoIndex_;
    btn_definition_->setHidden(true);
    videoPlay_ = subMovies_[currentVideoIndex_];
    getPlayUrl();
    playOther();
}

// The hidden state is read before flipping it, so show means the panel is opening now, with the
// arrow pointing up.
void PlayerViewController::event_touch_changeDefinition() {
    const bool show = view_definition_->hidden();
    view_definition_->setHidden(!show);
    btn_definition_->setTitleColor(show ? kSelectedBlue : kGrey);
    btn_definition_->setImage(Image::named(show ? "player_arrow_drop_up" : "player_arrow_drop_down"));
}

// The title follows the tapped button even when its code is already the stored choice, which ends
// here without a switch.
void PlayerViewController::touchChangeDefinition(Button& button) {
    if (closed_ || !videoPlay_) return;
    const auto code = definitionOfButton(button);
    if (!code) return;
    btn_definition_->setTitle(PlayerRules::definitionName(*code).value_or(""));
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.stringForKey(kDefinitionKey) == code) return;
    const auto urls = videoPlay_->play_urls();
    if (!urls || !urls->contains(*code) || !(*urls)[*code].is_string()) return;
    defintionKey_ = code;
    currentPlayUrl_ = (*urls)[*code].get<std::string>();
    cancelDelayedCalls();
    view_bottom_->setHidden(true);
    showLoadingView(
        platform::format("正在为您切换到%s...", PlayerRules::definitionName(*code).value_or("").c_str()),
        true);
    defaults.setObject(kDefinitionKey, *code);
    defaults.synchronize();
    // The position is taken before the item is dropped and changeDefinition_ is set, so addHistory
    // and readyToPlay both resume from it.
    currentPlaytime_ = PlayerRules::storedPlaytime(sl_progress_->value(), movieLength_);
    changeDefinition_ = true;
    dropCurrentItem();
    btn_definition_->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    buildDefinitionView();
    // Only play method 0 gets its new item from here, after kReplaceDelay; the timer is cancelled
    // on close.
    if (videoPlay_->playMethod() == 0) startTimer_.start(kReplaceDelay, [this] { replacePlayerItem(); });
}

void PlayerViewController::event_touch_showSubMovies() {
    if (!view_submovies_) return;
    const bool show = view_submovies_->hidden();
    view_submovies_->setHidden(!show);
    btn_submoviews_->setTitleColor(show ? kSelectedBlue : kGrey);
}

int PlayerViewController::collectionViewNumberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(subMovies_.size());
}

std::shared_ptr<CollectionViewCell>
PlayerViewController::collectionViewCellForItemAtIndexPath(CollectionView& cv, IndexPath path) {
    auto cell = cv.dequeueReusableCellWithReuseIdentifier(kSubMovieCellIdentifier, path);
    if (!cell) cell = View::make<CollectionViewCell>();
    cell->setBackgroundColor(Color::rgb255(34, 34, 34, 0.8));
    auto label = std::dynamic_pointer_cast<Label>(cell->viewWithTag(kSubMovieLabelTag));
    // A cell gets its label once; on reuse it is found again by kSubMovieLabelTag.
    if (!label) {
        label = View::make<Label>(cell->bounds());
        label->setTag(kSubMovieLabelTag);
        label->setFont(Font::systemFontOfSize(13));
        label->setTextAlignment(TextAlignment::Center);
        label->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        cell->contentView()->addSubview(label);
    }
    const auto index = static_cast<std::size_t>(path.row);
    if (index < subMovies_.size()) {
        const auto& episode = subMovies_[index];
        label->setText(episode->title().value_or(""));
        // An episode without an id is the same as no other.
        const bool current = videoPlay_ && episode->vid() && episode->vid() == videoPlay_->vid();
        label->setTextColor(current ? Color::rgb255(245, 13, 38) : Color::white());
    }
    return cell;
}

// History is saved while videoPlay_ is still the episode being left; setting the index and
// episodeInList_ lets next and the item's end walk the list from the picked episode. Picking the
// current episode loads it again.
void PlayerViewController::collectionViewDidSelectItemAtIndexPath(CollectionView&, IndexPath path) {
    const auto index = static_cast<std::size_t>(path.row);
    if (closed_ || index >= subMovies_.size()) return;
    addHistory();
    btn_definition_->setHidden(true);
    isPlaying_ = false;
    videoPlay_ = subMovies_[index];
    getPlayUrl();
    currentVideoIndex_ = index;
    episodeInList_ = true;
    playOther();
}

void PlayerViewController::m3u8ParseWillStartParse(M3u8Parser&) {
    if (closed_) return;
    showLoadingView(kFindingText, true);
}

void PlayerViewController::m3u8ParseDidCompleted(M3u8Parser& finder,
                                                 const std::optional<std::string>& errorInfo) {
    if (closed_) return;
    hideLoadingView();
    if (errorInfo || !finder.resultUrl()) {
        loadFailed();
        return;
    }
    std::string address = *finder.resultUrl();
    // For a site marked redirect, the found address is wrapped in a resolver request carrying the
    // episode's vid and the app's short version.
    if (siteInfo_ && siteInfo_->redirect())
        address = M3u8Parser::resolverRequestUrl(address, videoPlay_ ? videoPlay_->vid().value_or("") : "",
                                                 platform::Device::current().shortVersion());
    currentPlayUrl_ = address;
    // The first load goes through createAvPlayer, which itself replaces the item when an engine is
    // already there; later loads replace the item.
    if (firstLoading_)
        createAvPlayer();
    else
        replacePlayerItem();
}

void PlayerViewController::apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication&) {
    if (closed_) return;
    const auto key = response ? response->requestKey() : std::nullopt;
    // While a section list is awaited, a missing response or an mp4Section answer is taken as that
    // list's reply.
    if (awaitingSection_ && (!response || key == "mp4Section")) {
        // This player cannot play from a section list: any answer ends in the load failure.
        awaitingSection_ = false;
        loadFailed();
        return;
    }
    // Apart from that, only a vnotice answer with object data shows anything.
    if (!response || key != "vnotice") return;
    const auto data = response->data();
    if (!data || !data->is_object()) return;
    showNotice(*data);
}

void PlayerViewController::apiRequestDidFailed(std::shared_ptr<ApiResponse>, Communication&) {
    // Failed reports and notices change nothing; a failed section request is a load failure.
    if (closed_ || !awaitingSection_) return;
    awaitingSection_ = false;
    loadFailed();
}

void PlayerViewController::showNotice(const platform::Json& data) {
    view_server_tip_->setHidden(false);
    // The constraint starts at 20, and the label's width at a 16-point height is measured once, to
    // tell when it has scrolled fully out.
    marqueeConstraint_->setConstant(20);
    const auto title = data.find("title");
    lb_server_tip_->setText(title != data.end() && title->is_string() ? title->get<std::string>() : "");
    serverTip_ = data;
    lbServerTipSize_ = lb_server_tip_->sizeThatFits({0, 16});
    tipShowTime_ = 0;
    marqueeTimer_.start(kMarqueeInterval, [this] { serverTipMarquee(); });
}

void PlayerViewController::serverTipMarquee() {
    view_server_tip_->layoutIfNeeded();
    // With a label 300 wide, the offset falls by 2 each tick until below -300, then jumps to the
    // screen width and comes in from the other side.
    double offset = marqueeConstraint_->constant() - kMarqueeStep;
    if (offset < -lbServerTipSize_.width) offset = Screen::mainScreen().width();
    marqueeConstraint_->setConstant(offset);
    view_server_tip_->layoutIfNeeded();
    tipShowTime_ += static_cast<float>(kMarqueeInterval);
    // With sec 10 the notice runs about 250 ticks, then hides; a sec of 0 hides it on the first
    // tick.
    if (tipShowTime_ >= noticeSeconds()) {
        marqueeTimer_.cancel();
        view_server_tip_->setHidden(true);
    }
}

float PlayerViewController::noticeSeconds() const {
    // sec may be a number or a numeric string; std::stof reads a leading number, and a missing,
    // other-typed or unreadable value gives 0.
    const auto sec = serverTip_.find("sec");
    if (sec == serverTip_.end()) return 0;
    if (sec->is_number()) return sec->get<float>();
    if (sec->is_string()) {
        try {
            return std::stof(sec->get<std::string>());
        } catch (...) {
            return 0;
        }
    }
    return 0;
}
