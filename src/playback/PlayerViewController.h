// The full-screen landscape player of one episode, presented modally with "toPlay" by the detail
// screen, the episode downloads screen and the viewing history, and dismissed by itself.
// One class for its callers, its work split by responsibility over several source files:
//   PlayerViewController.cpp  set-up, controls and their layout, the shared small helpers
//   PlayerSource.cpp          how the episode becomes an address, and starting it
//   PlayerEngineSide.cpp      reactions to the engine: readiness, time, length, end, failure
//   PlayerHistory.cpp         history, reports, close, episode and definition changes, notices
//   PlayerControls.cpp        bars, buttons, sliders, gestures, volume, lock
//   PlayerAds.cpp             the pre-roll, pause and switch interstitials and native overlays
// The engine, its time observer, the local playback server and the playlist sync live in the
// owned PlayerSession.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "ads/AdHandleDelegate.h"
#include "ads/CustomInterstitial.h"
#include "ads/CustomInterstitialDelegate.h"
#include "core/RequestDelegate.h"
#include "download/M3u8Parser.h"
#include "frame/BaseViewController.h"
#include "frame/Handovers.h"
#include "frame/ShownPlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Handover.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Slider.h"
#include "playback/PlayerAdPlacement.h"
#include "playback/PlayerDelegate.h"

class Communication;
class PlayerSession;
class SiteInfo;
class VideoInfo;
class VideoPlay;

class PlayerViewController : public BaseViewController,
                             public RequestDelegate,
                             public M3u8ParserDelegate,
                             public AdHandleDelegate,
                             public CustomInterstitialDelegate,
                             public platform::ui::CollectionViewDataSource,
                             public platform::ui::CollectionViewDelegate,
                             public platform::ui::HandoverReceiver<PlayHandover> {
  public:
    std::string className() const override { return "PlayerViewController"; }

    // Texts and codes shared by the player's parts.
    static constexpr const char* kLoadingText = "正在加载中...";
    static constexpr const char* kFailureText = "播放失败，可以稍后再试或者切换站点";
    static constexpr const char* kFindingText = "正在获取视频地址...";
    static constexpr const char* kSwitchingFormat = "正在为您切换到%@...";
    static constexpr const char* kDefinitionKey = "playDefinition";
    static constexpr const char* kDefaultDefinition = "720";
    static constexpr const char* kSubMovieCellIdentifier = "SubMovieCellIdentifier";
    static constexpr const char* kVolumeChangedNotification =
        platform::media::kSystemVolumeDidChangeNotification;
    static constexpr const char* kDidBecomeActiveNotification =
        platform::ui::kApplicationDidBecomeActiveNotification;
    // Sizes of the layout, in points.
    static constexpr double kTopBarHeight = 64;
    static constexpr double kBottomBarHeight = 44;
    static constexpr double kDefinitionWidth = 60;
    static constexpr double kPlayVideoDelay = 0.5;
    static constexpr double kLocalStartDelay = 0.1;
    static constexpr double kReplaceDelay = 0.3;
    static constexpr double kBarsHideDelay = 5.0;
    static constexpr int kLocalServerPort = 12345;
    // Tags by which scripts and tests find the lines of the episode grid.
    static constexpr int kSubMovieLabelTag = 1;

    PlayerViewController();
    ~PlayerViewController() override;

    // --- inputs, set by the presenter before the screen loads
    void receiveHandover(const PlayHandover& handover) override;
    std::shared_ptr<VideoInfo> videoInfo() const { return videoInfo_; }
    void setVideoInfo(std::shared_ptr<VideoInfo> v) { videoInfo_ = std::move(v); }
    std::shared_ptr<SiteInfo> siteInfo() const { return siteInfo_; }
    void setSiteInfo(std::shared_ptr<SiteInfo> s) { siteInfo_ = std::move(s); }
    std::shared_ptr<VideoPlay> videoPlay() const { return videoPlay_; }
    void setVideoPlay(std::shared_ptr<VideoPlay> v) { videoPlay_ = std::move(v); }
    bool isLocal() const { return isLocal_; }
    void setIsLocal(bool on) { isLocal_ = on; }
    bool localCompleted() const { return localCompleted_; }
    void setLocalCompleted(bool on) { localCompleted_ = on; }
    std::shared_ptr<PlayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PlayerDelegate> d) { delegate_ = std::move(d); }

    // --- orientation and bars
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    platform::ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    platform::ui::StatusBarStyle preferredStatusBarStyle() const override;

    // --- set-up and shared helpers (PlayerViewController.cpp)
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewsetup();
    std::shared_ptr<platform::ui::Label> createTimeLabel();
    std::shared_ptr<platform::ui::Label> createProgressLabel();
    void buildDefinitionView();
    void layoutForVolumeSlider();
    void loadingTip(bool hidden, bool error);
    void showLoadingView(const std::optional<std::string>& text, bool background);
    void hideLoadingView();
    void viewValues();
    std::shared_ptr<PlayerAdPlacement> adConfig(const std::string& placement);
    void loadServerTip();

    // --- source selection (PlayerSource.cpp)
    void playVideo();
    void getPlayUrl();
    void startLocalHttpServer();
    void fetchPlayUrl();
    void fetchMp4Section();
    void playOther();

    // --- engine side (PlayerEngineSide.cpp)
    void createAvPlayer();
    void replacePlayerItem();
    void playerTime();
    void syncM3u8Time();
    void updateProfressTimeLable();
    void loadFailed();

    // --- controls and gestures (PlayerControls.cpp)
    void controlBarDisplay(bool show);
    // The bars as a new item shows them: in place, and hidden five seconds later.
    void showBarsForNewItem();
    void event_touch_vplay();
    void event_touch_lockScreen();
    void scrubbingDidBegin();
    void scrubbing();
    void scrubbingDidEnd();
    void scrubberIsScrolling();
    void volumeSliderValueChanged(platform::ui::Slider& slider);
    void volumeAdd(double step);
    void systemVolumeChanged(const platform::Notification& note);
    void volumeImageChange(float volume);
    // The play/pause button shows what the engine does: called whenever it starts or stops.
    void showPlayState(bool playing);
    void becomeActive();
    // The mobile-data alert's hold (PlayerNetworkHold.cpp): true when it stopped playback.
    bool holdPlayback();
    void resumeHeldPlayback();
    void touchesBegan(const std::vector<platform::ui::Touch>& touches) override;
    void touchesMoved(const std::vector<platform::ui::Touch>& touches) override;
    void touchesEnded(const std::vector<platform::ui::Touch>& touches) override;
    void touchesCancelled(const std::vector<platform::ui::Touch>& touches) override;

    // --- advertising (PlayerAds.cpp)
    static constexpr double kOverlayDelay = 0.3;
    void loadAdConfigCompleted(AdHandle& handle, const std::optional<AdError>& error) override;
    void loadAdCompleted(AdHandle& handle, const std::optional<AdError>& error) override;
    void adViewDidClose(AdHandle& handle) override;
    void adViewDidClick(AdHandle& handle) override;
    void loadNativeAdCompleted(AdHandle& handle, const NativeAdObject& adObject, const NativeAdData& adData,
                               const std::optional<AdError>& error) override;
    void customInterstitialDidClick(CustomInterstitial& overlay) override;
    void customInterstitialDidClose(CustomInterstitial& overlay) override;
    // The application became active again (before the pause of becomeActive on the same activation).
    void playerDidBecomeActive();

    // --- history, navigation, notices (PlayerHistory.cpp)
    void addHistory();
    void reportAction(const std::string& action);
    void event_touch_close();
    void event_touch_next();
    void event_touch_changeDefinition();
    void touchChangeDefinition(platform::ui::Button& button);
    void event_touch_showSubMovies();
    void serverTipMarquee();
    // Episode grid
    int collectionViewNumberOfItemsInSection(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell>
    collectionViewCellForItemAtIndexPath(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    void collectionViewDidSelectItemAtIndexPath(platform::ui::CollectionView&,
                                                platform::ui::IndexPath) override;
    // Stream-address finder
    void m3u8ParseWillStartParse(M3u8Parser&) override;
    void m3u8ParseDidCompleted(M3u8Parser&, const std::optional<std::string>& errorInfo) override;
    // API client
    unsigned implementedOperations() const override { return DidSucceed | DidFailed; }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) override;
    void apiRequestDidFailed(std::shared_ptr<ApiResponse> response, Communication& comm) override;

    // Shared with the controls: the delayed hiding of the bars (selector "controlBarDisplay:" with
    // the argument "NO"), and cancelling every delayed call scheduled on the screen.
    static constexpr const char* kBarsHideSelector = "controlBarDisplay:";
    void scheduleBarsHide();
    void cancelDelayedCalls();

    // The player as the application sees it while it is shown, none before it loads and after it
    // has closed (the application state holds it weakly).
    std::shared_ptr<ShownPlayer> presence() const { return presence_; }

    // --- fields
    std::shared_ptr<platform::widgets::ProgressHud> loadingView() const { return loadingView_; }
    const std::optional<std::string>& currentPlayUrl() const { return currentPlayUrl_; }
    void setCurrentPlayUrl(std::optional<std::string> u) { currentPlayUrl_ = std::move(u); }
    PlayerSession& session() { return *session_; }
    double itemTime() const { return itemTime_; }
    double movieLength() const { return movieLength_; }
    double progressBeginToMove() const { return ProgressBeginToMove_; }
    std::int64_t gestureType() const { return gestureType_; }
    platform::ui::Point originalLocation() const { return originalLocation_; }
    std::shared_ptr<platform::ui::LayoutConstraint> topViewCon() const { return topViewCon_; }
    std::shared_ptr<platform::ui::LayoutConstraint> bottomViewCon() const { return bottomViewCon_; }
    const std::vector<std::shared_ptr<VideoPlay>>& subMovies() const { return subMovies_; }
    bool isPlaying() const { return isPlaying_; }
    bool canChooseOther() const { return canChooseOther_; }
    bool isError() const { return isError_; }
    bool firstLoading() const { return firstLoading_; }
    bool showInterstitial() const { return showInterstitial_; }
    bool playDone() const { return playDone_; }
    std::uint64_t currentVideoIndex() const { return currentVideoIndex_; }
    std::shared_ptr<M3u8Parser> parser() const { return parser_; }
    std::shared_ptr<Communication> comm() const { return comm_; }
    bool changeDefinition() const { return changeDefinition_; }
    const std::optional<std::string>& defintionKey() const { return defintionKey_; }
    bool showServerTip() const { return showServerTip_; }
    platform::ui::Size lbServerTipSize() const { return lbServerTipSize_; }
    const platform::Json& serverTip() const { return serverTip_; }
    float tipShowTime() const { return tipShowTime_; }
    float currentPlaytime() const { return currentPlaytime_; }
    std::shared_ptr<platform::ui::LayoutConstraint> marqueeConstraint() const { return marqueeConstraint_; }
    bool marqueeRunning() const { return marqueeTimer_.isActive(); }
    bool locked() const { return locked_; }
    bool closeBaiduNativeInterstitial() const { return closeBaiduNativeInterstitial_; }
    std::shared_ptr<PlayerAdPlacement> ad() const { return ad_; }
    std::shared_ptr<PlayerAdPlacement> adVod() const { return adVod_; }
    std::shared_ptr<PlayerAdPlacement> adSwitch() const { return adSwitch_; }
    std::shared_ptr<CustomInterstitial> customAdView() const { return customAdView_; }

    // --- views
    std::shared_ptr<platform::ui::View> view_nav() const { return view_nav_; }
    std::shared_ptr<platform::ui::Button> btn_close() const { return btn_close_; }
    std::shared_ptr<platform::ui::Label> lb_title() const { return lb_title_; }
    std::shared_ptr<platform::ui::Button> btn_lock_ctrl() const { return btn_lock_ctrl_; }
    std::shared_ptr<platform::ui::Button> btn_definition() const { return btn_definition_; }
    std::shared_ptr<platform::ui::Button> btn_submoviews() const { return btn_submoviews_; }
    std::shared_ptr<platform::ui::Button> btn_big_lock_ctrl() const { return btn_big_lock_ctrl_; }
    std::shared_ptr<platform::ui::View> view_volume() const { return view_volume_; }
    std::shared_ptr<platform::ui::Slider> sl_volume() const { return sl_volume_; }
    std::shared_ptr<platform::ui::ImageView> img_volume() const { return img_volume_; }
    std::shared_ptr<platform::ui::View> view_tip() const { return view_tip_; }
    std::shared_ptr<platform::ui::ActivityIndicatorView> ai_loading() const { return ai_loading_; }
    std::shared_ptr<platform::ui::Label> lb_tip() const { return lb_tip_; }
    std::shared_ptr<platform::ui::View> view_site() const { return view_site_; }
    std::shared_ptr<platform::ui::View> view_bottom() const { return view_bottom_; }
    std::shared_ptr<platform::ui::Button> btn_play() const { return btn_play_; }
    std::shared_ptr<platform::ui::Button> btn_next() const { return btn_next_; }
    std::shared_ptr<platform::ui::Label> lb_current() const { return lb_current_; }
    std::shared_ptr<platform::ui::Label> lb_remaining() const { return lb_remaining_; }
    std::shared_ptr<platform::ui::Slider> sl_progress() const { return sl_progress_; }
    std::shared_ptr<platform::ui::View> view_progress() const { return view_progress_; }
    std::shared_ptr<platform::ui::Label> lb_progress_top() const { return lb_progress_top_; }
    std::shared_ptr<platform::ui::Label> lb_progress_bottom() const { return lb_progress_bottom_; }
    std::shared_ptr<platform::ui::View> view_server_tip() const { return view_server_tip_; }
    std::shared_ptr<platform::ui::Label> lb_server_tip() const { return lb_server_tip_; }
    std::shared_ptr<platform::ui::View> view_definition() const { return view_definition_; }
    std::shared_ptr<platform::ui::View> view_submovies() const { return view_submovies_; }
    std::shared_ptr<platform::ui::CollectionView> cv_submovies() const { return cv_submovies_; }

  private:
    friend class PlayerViewControllerTestPeer;
    // Set-up pieces (PlayerViewController.cpp).
    void buildTopBar();
    void buildVolumeBar();
    void buildTipLine();
    void buildBottomBar();
    void buildOverlays();
    void layoutControls();
    void buildEpisodeList();
    void observeNotifications();
    void bringControlsToFront();
    // The end of a drag on the picture or on the progress slider (PlayerControls.cpp).
    void endGesture();
    // The engine's reactions (PlayerEngineSide.cpp), wired by createAvPlayer.
    void itemStatusChanged(int status);
    void durationLoaded(std::optional<double> seconds);
    void timeTick(double elapsed);
    // The slider and the two time labels at `elapsed` seconds into the programme.
    void showTime(double elapsed);
    void playerItemDidReachEnd(bool currentItem);
    void playerItemFaildReachEnd(const std::string& description);
    void readyToPlay();
    void startPositionOfFirstItem();
    // Drops the current item and its status observation (episode change, switch, failure, close).
    void dropCurrentItem();
    // The current episode's parts of local paths and of its key, and the key itself.
    std::string episodeSite() const;
    std::string episodeVid() const;
    std::string episodeNumber() const;
    std::string episodeKey() const;
    std::optional<std::string> localMp4Path() const;
    bool itemIsFile() const;
    std::optional<std::string> definitionOfButton(const platform::ui::Button& button) const;
    void showNotice(const platform::Json& data);
    float noticeSeconds() const;
    std::shared_ptr<PlayerViewController> self();
    // Ads (PlayerAds.cpp): which placement a handler serves; the bars are hidden; the close path.
    bool serves(const std::shared_ptr<PlayerAdPlacement>& placement, const AdHandle& handle) const;
    bool topBarHidden() const;
    void presentPlacement(PlayerAdPlacement& placement);
    void leaveAds();

    // inputs
    std::shared_ptr<VideoInfo> videoInfo_;
    std::shared_ptr<SiteInfo> siteInfo_;
    std::shared_ptr<VideoPlay> videoPlay_;
    bool isLocal_ = false;
    bool localCompleted_ = false;
    std::weak_ptr<PlayerDelegate> delegate_;

    // state
    std::shared_ptr<platform::widgets::ProgressHud> loadingView_;
    std::optional<std::string> currentPlayUrl_;
    std::unique_ptr<PlayerSession> session_; // engine, time observer, local server, playlist sync
    double itemTime_ = 0;
    double movieLength_ = 0;
    double ProgressBeginToMove_ = 0;
    std::int64_t gestureType_ = 0;
    platform::ui::Point originalLocation_;
    std::shared_ptr<platform::ui::LayoutConstraint> topViewCon_;
    std::shared_ptr<platform::ui::LayoutConstraint> bottomViewCon_;
    std::vector<std::shared_ptr<VideoPlay>> subMovies_;
    bool isPlaying_ = false;
    bool canChooseOther_ = false;
    bool isError_ = false;
    bool firstLoading_ = true;
    bool showInterstitial_ = false;
    bool playDone_ = false;
    std::uint64_t currentVideoIndex_ = 0;
    std::shared_ptr<M3u8Parser> parser_;
    platform::RepeatingTimer marqueeTimer_;
    std::shared_ptr<Communication> comm_;
    bool changeDefinition_ = false;
    std::optional<std::string> defintionKey_;
    bool showServerTip_ = false;
    platform::ui::Size lbServerTipSize_;
    platform::Json serverTip_ = platform::Json::object();
    float tipShowTime_ = 0;
    float currentPlaytime_ = 0;
    std::shared_ptr<platform::ui::LayoutConstraint> marqueeConstraint_;
    bool locked_ = false;
    bool closeBaiduNativeInterstitial_ = false;
    std::shared_ptr<PlayerAdPlacement> ad_, adVod_, adSwitch_;
    std::shared_ptr<CustomInterstitial> customAdView_; // the native overlay now made, if any
    platform::OneShotTimer overlayTimer_;              // the overlay's presentation, a moment after filling
    bool closed_ = false;
    // Owned here and dropped by the close: the application state and the controls' actions hold
    // it weakly, so neither reaches a player that has closed.
    std::shared_ptr<ShownPlayer> presence_;
    bool itemReady_ = false;            // the current item became ready and has not been dropped
    bool episodePlayed_ = false;        // an item of videoPlay became ready (a definition switch keeps it)
    bool episodeInList_ = false;        // videoPlay is one of subMovies (at currentVideoIndex)
    bool localServerFailed_ = false;    // the local playback server could not be started
    bool awaitingSection_ = false;      // the MP4 section request is under way
    platform::OneShotTimer startTimer_; // the pending start of playback (first, local or replace)
    platform::Subscription volumeObserver_, activeObserver_;

    // views
    std::shared_ptr<platform::ui::View> view_nav_;
    std::shared_ptr<platform::ui::Button> btn_close_;
    std::shared_ptr<platform::ui::Label> lb_title_;
    std::shared_ptr<platform::ui::Button> btn_lock_ctrl_;
    std::shared_ptr<platform::ui::Button> btn_definition_;
    std::shared_ptr<platform::ui::Button> btn_submoviews_;
    std::shared_ptr<platform::ui::Button> btn_big_lock_ctrl_;
    std::shared_ptr<platform::ui::View> view_volume_;
    std::shared_ptr<platform::ui::Slider> sl_volume_;
    std::shared_ptr<platform::ui::ImageView> img_volume_;
    std::shared_ptr<platform::ui::View> view_tip_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> ai_loading_;
    std::shared_ptr<platform::ui::Label> lb_tip_;
    std::shared_ptr<platform::ui::View> view_site_;
    std::shared_ptr<platform::ui::View> view_bottom_;
    std::shared_ptr<platform::ui::Button> btn_play_;
    std::shared_ptr<platform::ui::Button> btn_next_;
    std::shared_ptr<platform::ui::Label> lb_current_;
    std::shared_ptr<platform::ui::Label> lb_remaining_;
    std::shared_ptr<platform::ui::Slider> sl_progress_;
    std::shared_ptr<platform::ui::View> view_progress_;
    std::shared_ptr<platform::ui::Label> lb_progress_top_;
    std::shared_ptr<platform::ui::Label> lb_progress_bottom_;
    std::shared_ptr<platform::ui::View> view_server_tip_;
    std::shared_ptr<platform::ui::Label> lb_server_tip_;
    std::shared_ptr<platform::ui::View> view_definition_;
    std::shared_ptr<platform::ui::View> view_submovies_;
    std::shared_ptr<platform::ui::CollectionView> cv_submovies_;
};
