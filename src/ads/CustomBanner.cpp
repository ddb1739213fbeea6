/*
 * Lays out and drives the custom banner. The view sizes itself and takes taps in prepare, which
 * its header runs from didCreate. createAdContent builds a grey picture view that fills the
 * banner's height and is centred horizontally, starts the picture download and binds the InMobi
 * object so the network counts the impression. A tap goes through nativeBannerDidClick, and
 * bannerClose undoes the binding. createAdContent and nativeBannerDidClick read nativeAdType_ and
 * imNative_, so setNativeAdType and setImNative must come first.
 */
#include "ads/CustomBanner.h"

#include "ads/AdHandle.h"
#include "ads/NativeAdNetworks.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

std::shared_ptr<CustomBanner> CustomBanner::init() {
    return View::make<CustomBanner>();
}

void CustomBanner::prepare() {
    setFrame({0, 0, Screen::mainScreen().uprightWidth(), AdHandle::bannerHeight()});
    setUserInteractionEnabled(true);
    // The recognizer lives in this view, so its action may use `this`.
    addGestureRecognizer(
        TapGestureRecognizer::create(this, [this](GestureRecognizer&) { nativeBannerDidClick(); }));
}

void CustomBanner::createAdContent(NativeAdItem adData) {
    nativeAdData_ = std::move(adData);
    // Only type 2 yields a picture URL. For any other type the URL is empty and the picture view
    // keeps its grey background.
    const std::string url = nativeAdType_ == 2 ? nativeads::inMobiPictureURL(nativeAdData_) : std::string();
    img_ad_ = View::newAutoLayoutView<ImageView>();
    img_ad_->setBackgroundColor(Color::rgb255(229, 229, 229));
    addSubview(img_ad_);
    const LayoutViews views{{"img_ad", img_ad_}};
    addConstraints(LayoutConstraint::constraintsWithVisualFormat("V:|[img_ad]|", {}, {}, views));
    addConstraint(LayoutConstraint::constraintWithItem(img_ad_, LayoutAttribute::CenterX,
                                                       LayoutRelation::Equal, shared_from_this(),
                                                       LayoutAttribute::CenterX, 1, 0));
    platform::images::ImageLoader::shared().setImage(img_ad_, url);
    nativeads::bindInMobi(imNative_, *this);
}

void CustomBanner::nativeBannerDidClick() {
    // Holds a strong reference so that the banner outlives this method even if opening the page or
    // the delegate call drops the owner's reference.
    auto self = shared_from_this();
    if (nativeAdType_ == 2) {
        const std::string landing = nativeads::inMobiLandingURL(nativeAdData_);
        auto& app = Application::sharedApplication();
        // The click is reported to InMobi only when a non-empty landing URL can actually be
        // opened. The delegate below is told in every case.
        if (!landing.empty() && app.canOpenURL(landing)) {
            app.openURL(landing);
            nativeads::reportInMobiClick(imNative_);
        }
    }
    if (auto d = delegate()) d->customBannerDidClick(*this);
}

void CustomBanner::bannerClose() {
    // removeFromSuperview may release the last outside reference, so self keeps the banner alive
    // until the method ends.
    auto self = shared_from_this();
    // The unbind comes before the reset because it needs the InMobi object that the reset drops.
    nativeads::unbindInMobi(imNative_, *this);
    imNative_.reset();
    nativeAdData_ = {};
    removeFromSuperview();
}
