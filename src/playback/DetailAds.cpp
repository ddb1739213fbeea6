// The detail screen's two ad placements: the banner strip pinned to the bottom of the screen and
// the native card between the header and the update strip, which the screen draws itself from a
// GDT or Baidu native ad. Both placements stop for good when the screen leaves its stack.
#include "playback/DetailViewController.h"

#include <cstdio>

#include "ads/NativeAdNetworks.h"
#include "ads/ScreenAds.h"
#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"

using namespace platform::ui;
namespace adsdk = platform::adsdk;

namespace {

constexpr unsigned long kBannerPosition = 4;
// Delay given to cvHeightTimer_ before cvHeight runs again once the banner is in place.
constexpr double kAfterBanner = 0.1;
// Value of the kPadding metric in the native card's visual formats.
constexpr double kCardPadding = 10;

// Adds visual-format constraints to root with kPadding already supplied as a metric.
void addFormat(View& root, const std::string& format, LayoutFormatOptions options, const LayoutViews& views) {
    root.addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        format, options, LayoutMetrics{{"kPadding", kCardPadding}}, views));
}

std::uint64_t sourceId(const AdHandle& handle) {
    // 0 when the handle has no ad config yet.
    return handle.currentAdConfig() ? handle.currentAdConfig()->adId() : 0;
}

} // namespace

void DetailViewController::createAds() {
    auto screen = self();
    // The banner is made with AutoNext::Yes; the native card handle uses the default.
    bannerAd_ = screenads::make("banner", kBannerPosition, screen, screenads::AutoNext::Yes);
    nativeAd_ = screenads::make("native_detail", 0, screen);

    view_native_ad_->setIdentifier("view_native_ad");
    // The card lives in the screen's scroll view, which may outlive the screen: its targets hold
    // the screen weakly.
    view_native_ad_->addGestureRecognizer(TapGestureRecognizer::create(
        this, screenads::weakly(screen, &DetailViewController::clickNativeAdView)));
}

void DetailViewController::loadAds() {
    // Loading starts from a timer, even with zero delay, and the cancel in leaveAds stops it if
    // the screen leaves first. Either handle may be null and is then skipped.
    adsLoadTimer_.start(0, [this] {
        if (bannerAd_) bannerAd_->loadAdConfig();
        if (nativeAd_) nativeAd_->loadAdConfig();
    });
}

void DetailViewController::leaveAds() {
    // Pending timers are cancelled first, so no delayed load or card build runs after the screen
    // has left.
    adsLoadTimer_.cancel();
    nativeBuildTimer_.cancel();
    screenads::end(bannerAd_);
    screenads::end(nativeAd_);
    gdtNative_.reset();
    gdtAdData_.reset();
    baiduNative_.reset();
    baiduBelowAdData_.reset();
}

void DetailViewController::loadAdConfigCompleted(AdHandle& handle, const std::optional<AdError>& error) {
    // Only a config that loaded without error goes on to load its ad; a failed config ends that
    // placement.
    if (!error) handle.loadAd();
}

void DetailViewController::loadAdCompleted(AdHandle& handle, const std::optional<AdError>& error) {
    if (error) {
        std::fprintf(stderr, "%s\n", error->localizedDescription.c_str());
        // A failed banner removes any strip already shown and gives back the space kept for it.
        if (handle.adType() == "banner" && view_ad_banner_) {
            view_ad_banner_->removeFromSuperview();
            insetForBanner();
        }
        return;
    }
    // Only the banner gets a view here; the native card arrives through loadNativeAdCompleted.
    if (handle.adType() != "banner") return;
    auto banner = handle.adView();
    if (!banner) return;
    // A different view from a later load replaces the old strip; the same view is reused as it is.
    if (view_ad_banner_ && view_ad_banner_ != banner) view_ad_banner_->removeFromSuperview();
    view_ad_banner_ = banner;
    view_ad_banner_->setTranslatesAutoresizingMaskIntoConstraints(false);
    view_ad_banner_->setIdentifier("view_ad_banner");
    View& root = view();
    root.addSubview(view_ad_banner_);
    const double h = screenads::bannerHeight();
    const LayoutViews views{{"view_ad_banner", view_ad_banner_}};
    // The strip takes the banner height and is pinned to the bottom edge across the full width.
    root.addConstraints(LayoutConstraint::constraintsWithVisualFormat("V:[view_ad_banner(==h)]|", LayoutFormatNone,
                                                                      LayoutMetrics{{"h", h}}, views));
    root.addConstraints(
        LayoutConstraint::constraintsWithVisualFormat("H:|[view_ad_banner]|", LayoutFormatNone, {}, views));
    insetForBanner();
    // The content height is recomputed after a short delay, once the strip's layout has settled.
    cvHeightTimer_.start(kAfterBanner, [this] { cvHeight(); });
}

void DetailViewController::adViewDidClose(AdHandle& handle) {
    // A click or the strip's close button has taken the strip away.
    if (handle.adType() == "banner") insetForBanner();
}

void DetailViewController::adViewDidClick(AdHandle& handle) {
    // A click while a Baidu card is shown removes and drops the card's view.
    if (nativeAd_ && sourceId(*nativeAd_) == kBaiduNativeId && baiduNativeAdView_) {
        baiduNativeAdView_->removeFromSuperview();
        baiduNativeAdView_.reset();
    }
    if (sourceId(handle) == kBaiduNativeId) {
        Application::sharedApplication().setDeviceOrientation(1);
        if (baiduNativeAdView_) baiduNativeAdView_->removeFromSuperview();
    }
    // A click on the native card also collapses it.
    if (handle.adType() == "native_detail") btn_event_closeAd();
}

void DetailViewController::loadNativeAdCompleted(AdHandle& handle, const NativeAdObject& adObject,
                                                 const NativeAdData& adData, const std::optional<AdError>&) {
    // An empty ad object means nothing arrived; the card stays as it is.
    if (std::holds_alternative<std::monostate>(adObject)) return;
    switch (sourceId(handle)) {
    case kGDTNativeId:
        // The card is built later through nativeBuildTimer_, which leaveAds cancels.
        if (screenads::takeFirstAd(adObject, adData, gdtNative_, gdtAdData_))
            nativeBuildTimer_.start(kNativeBuildDelay, [this] { buildGDTAdView(); });
        break;
    case kBaiduNativeId:
        if (screenads::takeFirstAd(adObject, adData, baiduNative_, baiduBelowAdData_))
            nativeBuildTimer_.start(kNativeBuildDelay, [this] { buildBaiDuAdView(); });
        break;
    default:
        break;
    }
}

void DetailViewController::buildDetailNativeAdView(std::uint64_t adId) {
    // A card built again replaces the one before.
    for (View* old : std::initializer_list<View*>{img_adimg_.get(), lb_ad_title_.get(), lb_ad_des_.get(),
                                                 btn_ad_close_.get()})
        if (old) old->removeFromSuperview();
    if (baiduNativeAdView_) {
        baiduNativeAdView_->removeFromSuperview();
        baiduNativeAdView_.reset();
    }
    // Opens the card's space; btn_event_closeAd sets the same constraint back to 0.
    nativeAdConstraint_->setConstant(kNativeCardHeight);
    // The screen's own width: a card that arrives while the player holds the interface turned is
    // shown upright.
    const double textWidth = view().bounds().width() - 20 - 60 - 25;

    img_adimg_ = View::newAutoLayoutView<ImageView>();
    img_adimg_->setIdentifier("img_adimg");
    lb_ad_title_ = View::newAutoLayoutView<Label>();
    lb_ad_title_->setIdentifier("lb_ad_title");
    lb_ad_title_->setFont(Font::boldSystemFontOfSize(15));
    lb_ad_title_->setTextColor(Color::rgb255(68, 68, 68));
    lb_ad_title_->setPreferredMaxLayoutWidth(textWidth);
    lb_ad_des_ = View::newAutoLayoutView<Label>();
    lb_ad_des_->setIdentifier("lb_ad_des");
    lb_ad_des_->setFont(Font::systemFontOfSize(14));
    lb_ad_des_->setTextColor(Color::rgb255(102, 102, 102));
    lb_ad_des_->setNumberOfLines(2);
    lb_ad_des_->setPreferredMaxLayoutWidth(textWidth);
    btn_ad_close_ = View::newAutoLayoutView<Button>();
    btn_ad_close_->setIdentifier("btn_ad_close");
    // The close button stays hidden until the card is fully laid out, then appears with it.
    btn_ad_close_->setHidden(true);
    btn_ad_close_->setImage(Image::named("ad_cancel"));
    btn_ad_close_->addTarget(this, screenads::weakly(self(), &DetailViewController::btn_event_closeAd),
                             ControlEvent::TouchUpInside);

    View& card = *view_native_ad_;
    if (adId == kBaiduNativeId) {
        // For Baidu the labels and image go into Baidu's own ad view, which fills the card.
        baiduNativeAdView_ = adsdk::BaiduNativeAdView::make(Rect(), lb_ad_title_, lb_ad_des_, img_adimg_, nullptr);
        baiduNativeAdView_->setTranslatesAutoresizingMaskIntoConstraints(false);
        card.addSubview(baiduNativeAdView_);
        const LayoutViews views{{"baiduNativeAdView", baiduNativeAdView_}};
        addFormat(card, "V:|[baiduNativeAdView]|", LayoutFormatNone, views);
        addFormat(card, "|[baiduNativeAdView]|", LayoutFormatNone, views);
    } else {
        card.addSubview(img_adimg_);
        card.addSubview(lb_ad_title_);
        card.addSubview(lb_ad_des_);
    }
    card.addSubview(btn_ad_close_);

    const LayoutViews views{{"img_adimg", img_adimg_}, {"lb_ad_title", lb_ad_title_}, {"lb_ad_des", lb_ad_des_}};
    addFormat(card, "|-kPadding-[img_adimg(==60)]-15-[lb_ad_title]-kPadding-|", AlignAllTop, views);
    // The gaps have priority 500 and the 60-point image height 800, so the image keeps its size
    // when the card height leaves no room for the gaps.
    addFormat(card, "V:|-5@500-[img_adimg(==60@800)]-5@500-|", LayoutFormatNone, views);
    addFormat(card, "V:[lb_ad_title]-2@500-[lb_ad_des]-5@500-|", AlignAllLeading | AlignAllTrailing, views);
    auto pin = [&](LayoutAttribute a, LayoutItem to, LayoutAttribute b, double c) {
        card.addConstraint(LayoutConstraint::constraintWithItem(btn_ad_close_, a, LayoutRelation::Equal, std::move(to),
                                                                b, 1, c));
    };
    // The close button is 15 by 15, set 5 points in from the card's top right corner.
    pin(LayoutAttribute::Width, LayoutItem(), LayoutAttribute::NotAnAttribute, 15);
    pin(LayoutAttribute::Height, LayoutItem(), LayoutAttribute::NotAnAttribute, 15);
    pin(LayoutAttribute::Trailing, view_native_ad_, LayoutAttribute::Trailing, -5);
    pin(LayoutAttribute::Top, view_native_ad_, LayoutAttribute::Top, 5);

    view_native_ad_->setHidden(false);
    btn_ad_close_->setHidden(false);
}

void DetailViewController::buildGDTAdView() {
    // Both the ad object and its data must be present; otherwise nothing is built.
    if (!gdtAdData_ || !gdtNative_) return;
    buildDetailNativeAdView(kGDTNativeId);
    const auto& p = gdtAdData_->properties();
    // Missing fields show as empty text and an empty image address.
    lb_ad_title_->setText(p.value("title", ""));
    lb_ad_des_->setText(p.value("desc", ""));
    platform::images::ImageLoader::shared().setImage(img_adimg_, p.value("icon", ""));
    // The whole card is registered as the ad's view.
    gdtNative_->attachAd(*gdtAdData_, *view_native_ad_);
}

void DetailViewController::buildBaiDuAdView() {
    // Only material type 0 is built; other Baidu ads leave the card as it was.
    if (!baiduBelowAdData_ || baiduBelowAdData_->materialType() != 0) return;
    buildDetailNativeAdView(kBaiduNativeId);
    nativeads::displayBaiduAd(baiduNativeAdView_, baiduBelowAdData_);
}

void DetailViewController::clickNativeAdView() {
    // Only a GDT card is clicked here; Baidu clicks arrive through adViewDidClick.
    if (!nativeAd_ || sourceId(*nativeAd_) != kGDTNativeId || !gdtNative_ || !gdtAdData_) return;
    gdtNative_->clickAd(*gdtAdData_);
    nativeAd_->reportClick();
    // After a click is reported, the card collapses.
    btn_event_closeAd();
}

void DetailViewController::btn_event_closeAd() {
    // Hides the card and collapses its space to zero height.
    view_native_ad_->setHidden(true);
    nativeAdConstraint_->setConstant(0);
}
