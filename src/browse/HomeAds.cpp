// The home page's footer ad: one native ad of GDT (source 33) or Baidu (source 56) under the last
// section, with a close button; a tap on a GDT footer reports the click and removes the footer.
#include "browse/HomeViewController.h"

#include "ads/NativeAdNetworks.h"
#include "ads/ScreenAds.h"
#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"

using namespace platform::ui;
namespace adsdk = platform::adsdk;

namespace {

// Answers 0 when the handle has no current config; 0 matches neither footer source, so such
// callbacks are ignored.
std::uint64_t sourceId(const AdHandle& handle) {
    return handle.currentAdConfig() ? handle.currentAdConfig()->adId() : 0;
}

// Height over width of the footer of each source (taken in single precision).
double footerRatio(std::uint64_t adId) {
    // The footer's height is the screen width times this ratio. For example, width 375 with GDT
    // gives about 210. An unknown source gives 0, which makes a zero-height footer.
    switch (adId) {
    case HomeViewController::kGDTBelowId:
        return static_cast<double>(0.56f);
    case HomeViewController::kBaiduBelowId:
        return static_cast<double>(0.67f);
    default:
        return 0;
    }
}

} // namespace

void HomeViewController::createAd() {
    ad_ = screenads::make("native_index_below", 0,
                          std::static_pointer_cast<HomeViewController>(shared_from_this()));
}

void HomeViewController::cancelAd() {
    // The timer is cancelled first so that a pending footer build, which captures this raw, cannot
    // run after the ad has ended.
    footerTimer_.cancel();
    screenads::end(ad_);
}

void HomeViewController::loadNativeAdCompleted(AdHandle& handle, const NativeAdObject& adObject,
                                               const NativeAdData& adData, const std::optional<AdError>& error) {
    // Errors, other ad positions and empty results are all dropped without touching the current
    // footer.
    if (error || handle.adType() != "native_index_below" || std::holds_alternative<std::monostate>(adObject)) return;
    switch (sourceId(handle)) {
    case kGDTBelowId:
        // The footer is built one timer turn later, and only when takeFirstAd stored an ad into
        // the page's fields.
        if (screenads::takeFirstAd(adObject, adData, gdtNative_, gdtBelowAdData_))
            footerTimer_.start(0, [this] { buildGDTBelowAd(); });
        break;
    case kBaiduBelowId:
        if (screenads::takeFirstAd(adObject, adData, baiduNative_, baiduBelowAdData_))
            footerTimer_.start(0, [this] { buildBaiDuBelowAd(); });
        break;
    default:
        break;
    }
}

void HomeViewController::buildBelowAdView(std::uint64_t adId) {
    // A footer of the other network gives way to the new one; one of the same is reused.
    if (tb_footer_ad_ && footerAdId_ != adId) closeBlowAd();
    // Reached with a footer only when it came from the same source; the existing views are kept
    // and only the content is refreshed by the caller.
    if (tb_footer_ad_) return;
    const double width = Screen::mainScreen().uprightWidth();
    const double height = width * footerRatio(adId);
    tb_footer_ad_ = View::make<View>(Rect(0, 0, width, height));
    tb_footer_ad_->setIdentifier("tb_footer_ad");
    adImage_ = View::make<ImageView>(Rect(0, 0, width, height));
    adImage_->setIdentifier("adImage");
    // The footer lives in the list, which may outlive this screen: its targets hold it weakly.
    auto self = std::static_pointer_cast<HomeViewController>(shared_from_this());
    // A 20-point close button sits 10 points from the top and right edges.
    auto close = View::make<Button>(Rect(width - 30, 10, 20, 20));
    close->setImage(Image::named("ad_cancel"));
    close->setIdentifier("btn_footer_close");
    close->addTarget(this, screenads::weakly(self, &HomeViewController::closeBlowAd),
                     ControlEvent::TouchUpInside);
    // A Baidu footer wraps the image inside the SDK's native view; a GDT footer holds the image
    // directly.
    if (adId == kBaiduBelowId) {
        baiduNativeAdView_ = adsdk::BaiduNativeAdView::make(Rect(0, 0, width, height), nullptr, nullptr, nullptr, adImage_);
        tb_footer_ad_->addSubview(baiduNativeAdView_);
    } else {
        tb_footer_ad_->addSubview(adImage_);
    }
    tb_footer_ad_->addSubview(close);
    // The tap covers the whole footer, but clickNativeAdView acts only on GDT footers.
    tb_footer_ad_->addGestureRecognizer(
        TapGestureRecognizer::create(this, screenads::weakly(self, &HomeViewController::clickNativeAdView)));
    // Recorded so the next build can tell whether the standing footer belongs to another source.
    footerAdId_ = adId;
    tb_data_->setTableFooterView(tb_footer_ad_);
}

void HomeViewController::buildGDTBelowAd() {
    if (!gdtBelowAdData_ || !gdtNative_) return;
    buildBelowAdView(kGDTBelowId);
    // The image address comes from the ad's "img" property; an empty address is passed when it is
    // absent.
    platform::images::ImageLoader::shared().setImage(adImage_, gdtBelowAdData_->properties().value("img", ""));
    // The ad is attached to the footer only after buildBelowAdView has made sure the footer
    // exists.
    gdtNative_->attachAd(*gdtBelowAdData_, *tb_footer_ad_);
}

void HomeViewController::buildBaiDuBelowAd() {
    // Only Baidu ads whose materialType is 0 are shown; any other is ignored.
    if (!baiduBelowAdData_ || baiduBelowAdData_->materialType() != 0) return;
    buildBelowAdView(kBaiduBelowId);
    nativeads::displayBaiduAd(baiduNativeAdView_, baiduBelowAdData_);
}

void HomeViewController::clickNativeAdView() {
    if (!ad_ || sourceId(*ad_) != kGDTBelowId || !gdtNative_ || !gdtBelowAdData_) return;
    gdtNative_->clickAd(*gdtBelowAdData_);
    // After the click is reported, the footer is closed and the ad data dropped, so a later tap
    // returns at the guard.
    ad_->reportClick();
    closeBlowAd();
    gdtBelowAdData_.reset();
}

void HomeViewController::adViewDidClick(AdHandle& handle) {
    // Baidu's own view is taken out of the footer and released before the footer itself is
    // removed.
    if (sourceId(handle) == kBaiduBelowId && baiduNativeAdView_) {
        baiduNativeAdView_->removeFromSuperview();
        baiduNativeAdView_.reset();
    }
    closeBlowAd();
}

void HomeViewController::closeBlowAd() {
    // The footer is replaced with a zero-size view rather than cleared; resetting footerAdId_ lets
    // the next build start fresh.
    tb_data_->setTableFooterView(View::make<View>(Rect(0, 0, 0, 0)));
    tb_footer_ad_.reset();
    footerAdId_ = 0;
    baiduNativeAdView_.reset();
}
