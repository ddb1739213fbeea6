/*
 * Builds and runs the dimmed native-ad overlay. prepare sizes it to the root screen, places the ad
 * area from contentFrame and adds the close button. createAdContent then puts one ad's picture
 * into that area, by a method chosen by nativeAdType_ (1, 2 or 3). presentAdView reports the
 * impression to the matching network object and adds the overlay to the root view. A tap on the
 * area or on the close button ends in interstitialAdClick or closeInterstitial, and each one tells
 * the delegate. clearContent releases the network object of the current type.
 */
#include "ads/CustomInterstitial.h"

#include "ads/NativeAdNetworks.h"
#include "core/CommonFunction.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

namespace {
constexpr double kDefaultButtonSide = 20;
constexpr double kButtonInset = 5;
} // namespace

std::shared_ptr<CustomInterstitial>
CustomInterstitial::initWithRootViewController(const std::shared_ptr<ViewController>& rootViewController,
                                               double btnSize) {
    auto overlay = View::make<CustomInterstitial>();
    overlay->rootViewController_ = rootViewController;
    overlay->btnSize_ = btnSize;
    return overlay;
}

// Example, portrait 375x667 with type 1: the width is 345, the height is 0.56*345=193.2, x is 15
// and y is (667-193.2)/2=236.9. Landscape 667x375 with type 3: the width is 375-30=345, the height
// is 0.67*345=231.15, x is (667-345)/2=161 and y is about 71.9.
Rect CustomInterstitial::contentFrame(Size size, long nativeAdType, bool portrait) {
    const float ratio = nativeAdType == 3 ? 0.67f : 0.56f;
    Rect r;
    if (portrait) {
        r.size.width = size.width - 30;
        r.size.height = ratio * r.size.width;
        r.origin.x = 15;
    } else {
        r.size.width = size.height - 30;
        r.size.height = ratio * r.size.width;
        r.origin.x = (size.width - r.size.width) / 2;
    }
    r.origin.y = (size.height - r.size.height) / 2;
    return r;
}

void CustomInterstitial::prepare() {
    auto root = rootViewController();
    // With no root view controller the overlay falls back to the full screen size.
    const Rect bounds = root ? root->view().bounds()
                             : Rect(0, 0, Screen::mainScreen().width(), Screen::mainScreen().height());
    setFrame(Rect(0, 0, bounds.width(), bounds.height()));
    setBackgroundColor(Color::rgba(0, 0, 0, 0.5));

    const auto turn = Application::sharedApplication().statusBarOrientation();
    const bool portrait =
        turn == InterfaceOrientation::Portrait || turn == InterfaceOrientation::PortraitUpsideDown;
    // The ad area's proportions depend on nativeAdType_ at this moment, so the type must be set
    // before prepare.
    const Rect content = contentFrame(bounds.size, nativeAdType_, portrait);

    view_ad_content_ = View::newAutoLayoutView<View>();
    addSubview(view_ad_content_);
    const LayoutMetrics metrics{{"contentHeight", content.size.height},
                                {"contentWidth", content.size.width},
                                {"content_y", content.origin.y},
                                {"content_x", content.origin.x}};
    const LayoutViews views{{"view_ad_content", view_ad_content_}};
    // The same x and y margin sits on both sides of the fixed width and height. This agrees with
    // contentFrame because the frame it returns is centred in both directions.
    addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "|-content_x-[view_ad_content(==contentWidth)]-content_x-|", {}, metrics, views));
    addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "V:|-content_y-[view_ad_content(==contentHeight)]-content_y-|", {}, metrics, views));
    // The recognizer lives in a subview of this overlay, so its action may use `this`.
    view_ad_content_->addGestureRecognizer(
        TapGestureRecognizer::create(this, [this](GestureRecognizer&) { interstitialAdClick(); }));

    btn_close_ = View::newAutoLayoutView<Button>();
    btn_close_->setBackgroundImage(Image::named("ad_cancel"), ControlStateNormal);
    btn_close_->addTarget(
        this, [this](Control&) { closeInterstitial(); }, ControlEvent::TouchUpInside);
    addSubview(btn_close_);
    // A size of 0 falls back to 20 points. Any other value, negative included, is used as given.
    if (btnSize_ == 0) btnSize_ = kDefaultButtonSide;
    auto pin = [&](LayoutAttribute a, const std::shared_ptr<View>& to, LayoutAttribute b, double constant) {
        addConstraint(
            LayoutConstraint::constraintWithItem(btn_close_, a, LayoutRelation::Equal, to, b, 1, constant));
    };
    pin(LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, btnSize_);
    pin(LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, btnSize_);
    pin(LayoutAttribute::Top, view_ad_content_, LayoutAttribute::Top, kButtonInset);
    // The close button goes to a random top corner: draws below 6 pin it inside the leading edge,
    // any other draw inside the trailing edge. The trailing constant is negative so the button
    // sits 5 points inside the area instead of outside it.
    if (CommonFunction::randomNumber(1, 10) < 6)
        pin(LayoutAttribute::Leading, view_ad_content_, LayoutAttribute::Leading, kButtonInset);
    else
        pin(LayoutAttribute::Trailing, view_ad_content_, LayoutAttribute::Trailing, -kButtonInset);
}

void CustomInterstitial::adImageLayout() {
    // The picture is pinned to whatever view holds it. If it was never added anywhere there is
    // nothing to pin, and the method does nothing.
    if (!img_ad_ || !img_ad_->superview()) return;
    const LayoutViews views{{"img_ad", img_ad_}};
    View& parent = *img_ad_->superview();
    parent.addConstraints(LayoutConstraint::constraintsWithVisualFormat("|[img_ad]|", {}, {}, views));
    parent.addConstraints(LayoutConstraint::constraintsWithVisualFormat("V:|[img_ad]|", {}, {}, views));
}

void CustomInterstitial::createAdContent(NativeAdItem adData) {
    // A fresh picture view replaces any earlier one, and the data is kept even when the early
    // return below is taken.
    img_ad_ = View::newAutoLayoutView<ImageView>();
    img_ad_->setBackgroundColor(Color::rgb255(229, 229, 229));
    nativeAdData_ = std::move(adData);
    if (!view_ad_content_) return; // not prepared: nothing to fill
    auto showPicture = [this](const std::string& url) {
        view_ad_content_->addSubview(img_ad_);
        adImageLayout();
        platform::images::ImageLoader::shared().setImage(img_ad_, url);
    };
    switch (nativeAdType_) {
    case 1:
        showPicture(nativeads::gdtPictureURL(nativeAdData_));
        break;
    case 2:
        showPicture(nativeads::inMobiPictureURL(nativeAdData_));
        break;
    case 3: {
        // NativeAdItem is a variant here. An item that does not hold a Baidu ad object leaves
        // baiduAdData_ null.
        auto* ad = std::get_if<std::shared_ptr<platform::adsdk::BaiduNativeAdObject>>(&nativeAdData_);
        baiduAdData_ = ad ? *ad : nullptr;
        baiduNativeAdView_ = nativeads::makeBaiduAdView(baiduAdData_, img_ad_);
        auto adView = nativeads::asView(baiduNativeAdView_);
        if (!adView) break; // not a plain picture ad: the area stays empty
        adView->setTranslatesAutoresizingMaskIntoConstraints(false);
        view_ad_content_->addSubview(adView);
        const LayoutViews views{{"baiduNativeAdView", adView}};
        view_ad_content_->addConstraints(
            LayoutConstraint::constraintsWithVisualFormat("|[baiduNativeAdView]|", {}, {}, views));
        view_ad_content_->addConstraints(
            LayoutConstraint::constraintsWithVisualFormat("V:|[baiduNativeAdView]|", {}, {}, views));
        // Pins the picture inside whatever parent the Baidu view builder gave it. If the builder
        // gave it none, this does nothing.
        adImageLayout();
        break;
    }
    default:
        break;
    }
}

void CustomInterstitial::presentAdView() {
    // Keeps the overlay alive while it is handed to the root view and while the network calls run.
    auto self = shared_from_this();
    switch (nativeAdType_) {
    case 1:
        if (view_ad_content_) nativeads::attachGDT(gdtNative_, nativeAdData_, *view_ad_content_);
        break;
    case 2:
        nativeads::bindInMobi(imNative_, *this);
        break;
    case 3:
        nativeads::trackBaiduImpression(baiduNativeAdView_, baiduAdData_);
        break;
    default:
        break;
    }
    // The impression calls above run even when no root view controller is left. In that case the
    // overlay is never shown.
    if (auto root = rootViewController()) {
        root->view().addSubview(self);
        root->view().bringSubviewToFront(this);
    }
}

void CustomInterstitial::clearContent() {
    auto self = shared_from_this();
    if (view_ad_content_) {
        // Iterates over a copy of the child list, because each removeFromSuperview shrinks the
        // live list.
        const auto children = view_ad_content_->subviews();
        for (const auto& child : children)
            child->removeFromSuperview();
    }
    removeFromSuperview();
    nativeAdData_ = {};
    switch (nativeAdType_) {
    case 1:
        gdtNative_.reset();
        break;
    case 2:
        // The InMobi object is unbound before it is released, since the unbind needs it.
        nativeads::unbindInMobi(imNative_, *this);
        imNative_.reset();
        break;
    case 3:
        if (auto adView = nativeads::asView(baiduNativeAdView_)) adView->removeFromSuperview();
        baiduNativeAdView_.reset();
        baiduAdData_.reset();
        baiduNative_.reset();
        break;
    default:
        break;
    }
}

void CustomInterstitial::closeInterstitial() {
    auto self = shared_from_this();
    // The overlay is already emptied and out of the view tree by the time the delegate hears of
    // the close.
    clearContent();
    if (auto d = delegate(); d && d->respondsTo(CustomInterstitialDelegate::DidClose))
        d->customInterstitialDidClose(*this);
}

void CustomInterstitial::interstitialAdClick() {
    auto self = shared_from_this();
    // Only types 1 and 2 report the click to a network here. Type 3 and any other value go
    // straight to the delegate.
    switch (nativeAdType_) {
    case 1:
        nativeads::clickGDT(gdtNative_, nativeAdData_);
        break;
    case 2:
        nativeads::unbindInMobi(imNative_, *this);
        nativeads::reportInMobiClick(imNative_);
        break;
    default:
        break;
    }
    if (auto d = delegate(); d && d->respondsTo(CustomInterstitialDelegate::DidClick))
        d->customInterstitialDidClick(*this);
}
