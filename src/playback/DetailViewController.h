// One title of the catalogue: asks the backend for its detail and shows it, with the poster over
// a blurred backdrop, the rating, the source-site menu, the update strip with the reminder
// button, the episode pages and grid, the introduction and the last-watched tip; plays, opens
// the web scene or the download picker, keeps the update reminder and shows the rating prompt.
// Its only input is the title's id, which arrives before the view loads.
//
// The request, the layout and filling, the actions and the two ad placements (the bottom banner
// and the native card) live in DetailViewController.cpp, DetailViewLayout.cpp, DetailActions.cpp
// and DetailAds.cpp; what the reply means is DetailContent.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "ads/AdHandle.h"
#include "ads/AdHandleDelegate.h"
#include "core/RequestDelegate.h"
#include "core/SiteInfo.h"
#include "core/VideoHistory.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "frame/BaseViewController.h"
#include "frame/CornersLayer.h"
#include "frame/Handovers.h"
#include "frame/MultipleItemMenu.h"
#include "frame/StarLabel.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Handover.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/widgets/SegmentedControl.h"
#include "playback/PlayerDelegate.h"

class Communication;
class DetailReminderPosts;
namespace platform::adsdk {
class GDTNativeAd;
class GDTNativeAdData;
class BaiduNative;
class BaiduNativeAdObject;
class BaiduNativeAdView;
} // namespace platform::adsdk

class DetailViewController : public BaseViewController,
                             public platform::ui::HandoverReceiver<DetailHandover>,
                             public RequestDelegate,
                             public MultipleMenuDelegate,
                             public PlayerDelegate,
                             public AdHandleDelegate,
                             public platform::ui::AlertViewDelegate,
                             public platform::ui::CollectionViewDataSource,
                             public platform::ui::CollectionViewDelegateFlowLayout {
  public:
    std::string className() const override { return "DetailViewController"; }
    static constexpr const char* kRequestKey = "detail.php";
    static constexpr const char* kFavoriteFile = "Favorite.plist";
    static constexpr const char* kRatedKey = "videoHasRatingApp";
    static constexpr const char* kCellIdentifier = "DetailCellIdentifier";
    static constexpr const char* kStoreId = "5270318846";
    static constexpr int kCellLabelTag = 1;

    ~DetailViewController() override;

    void receiveHandover(const DetailHandover& handover) override { vid_ = handover.vid; }
    const std::string& vid() const { return vid_; }
    void setVid(std::string vid) { vid_ = std::move(vid); }

    // --- lifecycle and request (DetailViewController.cpp)
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void loadData();
    unsigned implementedOperations() const override { return DidSucceed | DidFailed; }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) override;
    void apiRequestDidFailed(std::shared_ptr<ApiResponse> response, Communication& comm) override;

    // --- layout and filling (DetailViewLayout.cpp)
    void viewSetup();
    void videoInfoValue();
    void changeBtnImage();
    void showSiteMenu();
    void menuItemDidClick(MultipleItemMenu& menu, unsigned index) override;
    void changeSite();
    void changeMoviePage();
    void changeMoivesOrIntro();
    void cvHeight();
    void btnSourceEdgeInsets();
    void historyTip();
    // Hangs the triangle under the shown tip's bottom edge.
    void historyTipLayout();
    // The episodes of the shown page of the shown site; empty without either.
    std::vector<std::shared_ptr<VideoPlay>> shownEpisodes() const;

    int collectionViewNumberOfItemsInSection(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell>
    collectionViewCellForItemAtIndexPath(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    void collectionViewDidSelectItemAtIndexPath(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    std::optional<platform::ui::Size>
    collectionViewLayoutSizeForItemAtIndexPath(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                               platform::ui::IndexPath) override;
    std::optional<platform::ui::EdgeInsets>
    collectionViewLayoutInsetForSectionAtIndex(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                               int) override;
    std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&, int) override;
    std::optional<double> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&, int) override;

    // --- actions (DetailActions.cpp)
    void checkPlayMethod(const std::shared_ptr<VideoPlay>& episode);
    void btn_event_play();
    void btn_event_toDwonload();
    void btn_event_favorite();
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, long buttonIndex) override;
    bool implementsPlayCompleted() const override { return true; }
    void playCompleted(std::shared_ptr<VideoInfo> info, std::shared_ptr<SiteInfo> site,
                       std::shared_ptr<VideoPlay> vplay) override;
    // The rating prompt, when the title asks for it and it was not accepted before.
    void showRatingPromptIfDue();
    // The store's review page of the application.
    static std::string storeReviewAddress();

    // --- advertising (DetailAds.cpp)
    static constexpr std::uint64_t kGDTNativeId = 35;
    static constexpr std::uint64_t kBaiduNativeId = 58;
    static constexpr double kNativeCardHeight = 70;
    static constexpr double kNativeBuildDelay = 0.5;
    void createAds();
    void loadAds();
    void loadAdConfigCompleted(AdHandle& handle, const std::optional<AdError>& error) override;
    void loadAdCompleted(AdHandle& handle, const std::optional<AdError>& error) override;
    void adViewDidClose(AdHandle& handle) override;
    void adViewDidClick(AdHandle& handle) override;
    void loadNativeAdCompleted(AdHandle& handle, const NativeAdObject& adObject, const NativeAdData& adData,
                               const std::optional<AdError>& error) override;
    void clickNativeAdView();
    void btn_event_closeAd();
    void buildDetailNativeAdView(std::uint64_t adId);
    void buildGDTAdView();
    void buildBaiDuAdView();
    std::shared_ptr<AdHandle> bannerAd() const { return bannerAd_; }
    std::shared_ptr<AdHandle> nativeAd() const { return nativeAd_; }
    std::shared_ptr<platform::ui::View> view_ad_banner() const { return view_ad_banner_; }
    std::shared_ptr<platform::ui::ImageView> img_adimg() const { return img_adimg_; }
    std::shared_ptr<platform::ui::Label> lb_ad_title() const { return lb_ad_title_; }
    std::shared_ptr<platform::ui::Label> lb_ad_des() const { return lb_ad_des_; }
    std::shared_ptr<platform::ui::Button> btn_ad_close() const { return btn_ad_close_; }

    // --- state
    std::shared_ptr<Communication> comm() const { return comm_; }
    std::shared_ptr<DetailReminderPosts> reminderPosts() const { return reminderPosts_; }
    std::shared_ptr<VideoInfo> videoInfo() const { return videoInfo_; }
    const std::vector<std::shared_ptr<SiteInfo>>& sites() const { return sites_; }
    const std::vector<std::string>& sitesTitle() const { return sitesTitle_; }
    const std::optional<platform::Json>& commentInfo() const { return commentInfo_; }
    std::shared_ptr<SiteInfo> currentSite() const { return currentSite_; }
    long currentPageIndex() const { return currentPageIndex_; }
    std::shared_ptr<MultipleItemMenu> siteMenu() const { return siteMenu_; }
    std::shared_ptr<VideoHistory> history() const { return history_; }
    bool isCollected() const { return isCollected_; }
    bool isBackDisappear() const { return isBackDisappear_; }
    double lbIntroHeight() const { return lbIntroHeight_; }
    // A native ad has arrived and its card waits for its moment to be built.
    bool nativeCardDue() const { return nativeBuildTimer_.isActive(); }
    std::shared_ptr<platform::ui::AlertView> ratingPrompt() const { return ratingPrompt_; }

    // --- views
    std::shared_ptr<platform::ui::Button> btn_favorite() const { return btn_favorite_; }
    std::shared_ptr<platform::ui::ScrollView> scroll_main() const { return scroll_main_; }
    std::shared_ptr<platform::ui::ImageView> img_view_header() const { return img_view_header_; }
    std::shared_ptr<platform::ui::ImageView> img_poster() const { return img_poster_; }
    std::shared_ptr<platform::ui::View> view_info() const { return view_info_; }
    std::shared_ptr<StarLabel> starLabel() const { return starLabel_; }
    std::shared_ptr<platform::ui::Label> lb_rating() const { return lb_rating_; }
    std::shared_ptr<platform::ui::Label> lb_year() const { return lb_year_; }
    std::shared_ptr<platform::ui::Label> lb_area() const { return lb_area_; }
    std::shared_ptr<platform::ui::Label> lb_director() const { return lb_director_; }
    std::shared_ptr<platform::ui::Label> lb_performer() const { return lb_performer_; }
    std::shared_ptr<platform::ui::Label> lb_genres() const { return lb_genres_; }
    std::shared_ptr<platform::ui::Label> lb_source() const { return lb_source_; }
    std::shared_ptr<platform::ui::Button> btn_source() const { return btn_source_; }
    std::shared_ptr<platform::ui::View> view_history_tip() const { return view_history_tip_; }
    std::shared_ptr<CornersLayer> cornersLayer() const { return cornersLayer_; }
    std::shared_ptr<platform::ui::Label> lb_history_tip() const { return lb_history_tip_; }
    std::shared_ptr<platform::ui::Button> btn_play() const { return btn_play_; }
    std::shared_ptr<platform::ui::Button> btn_download() const { return btn_download_; }
    std::shared_ptr<platform::ui::View> view_update() const { return view_update_; }
    std::shared_ptr<platform::ui::View> view_update_sub() const { return view_update_sub_; }
    std::shared_ptr<platform::ui::Label> lb_update() const { return lb_update_; }
    std::shared_ptr<platform::ui::Button> btn_favorite2() const { return btn_favorite2_; }
    std::shared_ptr<platform::ui::View> view_native_ad() const { return view_native_ad_; }
    std::shared_ptr<platform::widgets::SegmentedControl> seg_control() const { return seg_control_; }
    std::shared_ptr<platform::widgets::SegmentedControl> seg_changeMoviesPage() const {
        return seg_changeMoviesPage_;
    }
    std::shared_ptr<platform::ui::CollectionView> cv_submovies() const { return cv_submovies_; }
    std::shared_ptr<platform::ui::View> view_intro() const { return view_intro_; }
    std::shared_ptr<platform::ui::Label> lb_intro() const { return lb_intro_; }
    std::shared_ptr<platform::ui::LayoutConstraint> updateConstraint() const { return updateConstraint_; }
    std::shared_ptr<platform::ui::LayoutConstraint> nativeAdConstraint() const { return nativeAdConstraint_; }
    std::shared_ptr<platform::ui::LayoutConstraint> segConstraint() const { return segConstraint_; }
    std::shared_ptr<platform::ui::LayoutConstraint> tbConstraint() const { return tbConstraint_; }
    std::shared_ptr<platform::ui::LayoutConstraint> lbConstraint() const { return lbConstraint_; }

  private:
    std::shared_ptr<DetailViewController> self();
    std::shared_ptr<platform::ui::Label> createLabel();
    void showFailure(bool deleted);
    // The scroll view's bottom inset: the banner strip's height while the strip is on the screen,
    // else none. Runs whenever the strip comes or goes.
    void insetForBanner();
    // Lets go of everything that holds this screen: the client, the menu, the prompt, the ads.
    void leave();
    // Cancels both ad placements and lets go of them and of what they delivered.
    void leaveAds();

    std::string vid_;
    std::shared_ptr<Communication> comm_;
    // The reminder posts of this screen's taps; they finish after the screen has gone.
    std::shared_ptr<DetailReminderPosts> reminderPosts_;
    // The id under which the reminder of this title is kept: the screen's id, when the detail
    // names the same title.
    std::optional<std::string> reminderId() const;
    std::shared_ptr<VideoInfo> videoInfo_;
    std::vector<std::shared_ptr<SiteInfo>> sites_;
    std::vector<std::string> sitesTitle_;
    std::optional<platform::Json> commentInfo_;
    std::shared_ptr<SiteInfo> currentSite_;
    long currentPageIndex_ = 0;
    std::shared_ptr<MultipleItemMenu> siteMenu_;
    std::shared_ptr<VideoHistory> history_;
    bool isCollected_ = false;
    bool isBackDisappear_ = false;
    double lbIntroHeight_ = 0;
    std::shared_ptr<platform::ui::AlertView> ratingPrompt_;

    std::shared_ptr<platform::ui::Button> btn_favorite_;
    std::shared_ptr<platform::ui::View> view_bars_backdrop_;
    std::shared_ptr<platform::ui::ScrollView> scroll_main_;
    std::shared_ptr<platform::ui::ImageView> img_view_header_;
    std::shared_ptr<platform::ui::ImageView> img_poster_;
    std::shared_ptr<platform::ui::View> view_info_;
    std::shared_ptr<platform::ui::View> view_rating_;
    std::shared_ptr<StarLabel> starLabel_;
    std::shared_ptr<platform::ui::Label> lb_rating_, lb_year_, lb_area_, lb_director_, lb_performer_, lb_genres_,
        lb_source_;
    std::shared_ptr<platform::ui::Button> btn_source_;
    std::shared_ptr<platform::ui::View> view_history_tip_;
    std::shared_ptr<CornersLayer> cornersLayer_;
    std::shared_ptr<platform::ui::Label> lb_history_tip_;
    std::shared_ptr<platform::ui::Button> btn_play_, btn_download_;
    std::shared_ptr<platform::ui::View> view_update_, view_update_sub_;
    std::shared_ptr<platform::ui::Label> lb_update_;
    std::shared_ptr<platform::ui::Button> btn_favorite2_;
    std::shared_ptr<platform::ui::View> view_native_ad_;
    std::shared_ptr<platform::widgets::SegmentedControl> seg_control_, seg_changeMoviesPage_;
    std::shared_ptr<platform::ui::CollectionView> cv_submovies_;
    std::shared_ptr<platform::ui::View> view_intro_;
    std::shared_ptr<platform::ui::Label> lb_intro_;
    std::shared_ptr<platform::ui::LayoutConstraint> updateConstraint_, nativeAdConstraint_, segConstraint_,
        tbConstraint_, lbConstraint_;

    std::weak_ptr<platform::ui::NavigationController> lastNavigation_; // its bar is restyled on leaving
    platform::OneShotTimer cvHeightTimer_;
    platform::OneShotTimer tipTimer_;

    // advertising
    std::shared_ptr<AdHandle> bannerAd_, nativeAd_;
    std::shared_ptr<platform::ui::View> view_ad_banner_;
    std::shared_ptr<platform::ui::ImageView> img_adimg_;
    std::shared_ptr<platform::ui::Label> lb_ad_title_, lb_ad_des_;
    std::shared_ptr<platform::ui::Button> btn_ad_close_;
    std::shared_ptr<platform::adsdk::GDTNativeAd> gdtNative_;
    std::shared_ptr<platform::adsdk::GDTNativeAdData> gdtAdData_;
    std::shared_ptr<platform::adsdk::BaiduNative> baiduNative_;
    std::shared_ptr<platform::adsdk::BaiduNativeAdObject> baiduBelowAdData_;
    std::shared_ptr<platform::adsdk::BaiduNativeAdView> baiduNativeAdView_;
    platform::OneShotTimer adsLoadTimer_;    // the placements' lists, a turn after the detail
    platform::OneShotTimer nativeBuildTimer_; // the card, a moment after its ad arrived
};
