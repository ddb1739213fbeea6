/*
 * Adapts the shared banner and interstitial to the network's delegate protocols and implements its
 * native ads. The banner and interstitial overrides forward base events to delegate_, which yields
 * null once the delegate was cleared or destroyed. BaiduNative fetches creatives and wraps each
 * one in a BaiduNativeAdObject that points back to it weakly. BaiduNativeAdView fills its labels
 * and images from one object and pings its trackers. It reports clicks to the loader's delegate
 * while the loader lives.
 */
#include "platform/adsdk/Baidu.h"

#include "platform/images/ImageLoader.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform::adsdk {

// ---- banner

BaiduBannerView::BaiduBannerView(ui::Rect frame) : AdBannerView(Network::Baidu, frame) {}

void BaiduBannerView::start() {
    auto* d = delegate_.get();
    // Without a delegate the request still goes out, with an empty appkey.
    const std::string publisher = d ? d->publisherId() : "";
    if (d) d->enableLocation(); // asked as the SDK asks; nothing here uses a location
    startLoading({{"appkey", publisher}, {"placeid", adUnitTag_}});
}

void BaiduBannerView::bannerDidShow() {
    if (auto* d = delegate_.get()) d->didAdImpressed(*this);
}
void BaiduBannerView::bannerDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->failedDisplayAd(*this, e);
}
void BaiduBannerView::bannerDidClick() {
    if (auto* d = delegate_.get()) d->didAdClicked(*this);
}

// ---- interstitial

BaiduInterstitial::BaiduInterstitial() : AdInterstitial(Network::Baidu) {}

void BaiduInterstitial::load() {
    auto* d = delegate_.get();
    // Same parameters as the banner: the publisher id from the delegate (or empty), and the ad
    // unit tag as placeid.
    startLoading({{"appkey", d ? d->publisherId() : ""}, {"placeid", adUnitTag_}});
}

void BaiduInterstitial::interstitialDidLoad() {
    if (auto* d = delegate_.get()) d->interstitialSuccessToLoadAd(*this);
}
void BaiduInterstitial::interstitialDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->interstitialFailToLoadAd(*this, e);
}
void BaiduInterstitial::interstitialDidPresent() {
    if (auto* d = delegate_.get()) d->interstitialSuccessPresentScreen(*this);
}
void BaiduInterstitial::interstitialDidClick() {
    if (auto* d = delegate_.get()) d->interstitialDidAdClicked(*this);
}
void BaiduInterstitial::interstitialDidDismiss() {
    if (auto* d = delegate_.get()) d->interstitialDidDismissScreen(*this);
}

// ---- native

BaiduNativeAdObject::BaiduNativeAdObject(AdCreative creative, std::weak_ptr<BaiduNative> loader)
    : creative_(std::move(creative)), loader_(std::move(loader)) {}

BaiduNative::~BaiduNative() = default;

void BaiduNative::requestNativeAds() {
    // Resetting the gate drops a still-queued completion of an earlier request; the earlier
    // request itself is cancelled when request_ is replaced below.
    gate_.reset();
    auto* d = delegate_.get();
    std::map<std::string, std::string> params{{"appkey", d ? d->publisherId() : ""},
                                               {"placeid", d ? d->apId() : ""}};
    request_ = std::make_unique<CreativeRequest>(
        Network::Baidu, AdKind::Native, std::move(params),
        [this](std::vector<AdCreative> ads, std::optional<AdError> error) {
            auto keep = shared_from_this();
            request_.reset();
            auto* d = delegate_.get();
            // With no live delegate the result is dropped, errors included.
            if (!d) return;
            if (error) return d->nativeAdsFailLoad(*this, *error);
            std::vector<std::shared_ptr<BaiduNativeAdObject>> objects;
            for (auto& a : ads)
                objects.push_back(std::make_shared<BaiduNativeAdObject>(std::move(a), weak_from_this()));
            d->nativeAdObjectsSuccessLoad(*this, objects);
        });
}

BaiduNativeAdView::BaiduNativeAdView(ui::Rect frame, std::shared_ptr<ui::Label> title,
                                     std::shared_ptr<ui::Label> text, std::shared_ptr<ui::ImageView> icon,
                                     std::shared_ptr<ui::ImageView> mainImage)
    : View(frame), title_(std::move(title)), text_(std::move(text)), icon_(std::move(icon)),
      mainImage_(std::move(mainImage)) {}

void BaiduNativeAdView::didCreate() {
    setIdentifier("ad.native.baidu");
    // Each part is optional; the parts given are added with the main image first and the text
    // last.
    for (const std::shared_ptr<View>& v : std::initializer_list<std::shared_ptr<View>>{mainImage_, icon_, title_, text_})
        if (v) addSubview(v);
    addGestureRecognizer(ui::TapGestureRecognizer::create(this, [this](ui::GestureRecognizer&) { click(); }));
}

void BaiduNativeAdView::loadAndDisplayNativeAdWithObject(std::shared_ptr<BaiduNativeAdObject> object,
                                                         std::function<void(std::optional<AdError>)> completion) {
    // A new object drops the previous object's pending completion and makes its picture load
    // stale.
    gate_.reset();
    object_ = std::move(object);
    // Every outcome, even an immediate failure, reaches completion on a later turn through the
    // gate.
    auto done = [this, completion](std::optional<AdError> e) {
        gate_.post([this, completion, e] {
            auto keep = shared_from_this();
            if (completion) completion(e);
        });
    };
    // Checked in order: a null object, then expiry, then a material type other than a plain
    // picture; each fails before any field is set.
    if (!object_) return done(AdError{AdError::BadReply, "no ad object"});
    if (object_->isExpired()) return done(AdError{AdError::NoFill, "the ad has expired"});
    if (object_->materialType() != static_cast<int>(BaiduMaterialType::Normal))
        return done(AdError{AdError::BadReply, "the ad is not a picture ad"});
    if (title_) title_->setText(object_->title());
    if (text_) text_->setText(object_->text());
    auto& loader = images::ImageLoader::shared();
    // The icon loads without being waited for; the completion depends on the main image only, and
    // with no main image view it succeeds at once.
    if (icon_) loader.setImage(icon_, object_->iconImageURLString());
    if (!mainImage_) return done(std::nullopt);
    std::weak_ptr<char> guard = gate_.guard();
    loader.setImage(mainImage_, object_->mainImageURLString(), nullptr,
                    [guard, done](std::shared_ptr<ui::Image> image, const std::string&) {
                        // Another object was displayed meanwhile, or the view is gone, so this
                        // picture is ignored.
                        if (guard.expired()) return;
                        done(image ? std::nullopt
                                   : std::optional<AdError>(AdError{AdError::NoPicture, "the ad's picture could not be loaded"}));
                    });
}

void BaiduNativeAdView::trackImpression() {
    // impressed_ lives on the object, so an object shown in two views is still pinged only once.
    if (!object_ || object_->impressed_) return;
    object_->impressed_ = true;
    pingTrackers(object_->creative_.impressionTrackers);
}

void BaiduNativeAdView::click() {
    if (!object_) return;
    // Click trackers are pinged at once on every tap; only the delegate calls wait for a later
    // turn.
    pingTrackers(object_->creative_.clickTrackers);
    std::weak_ptr<BaiduNative> loader = object_->loader_;
    const std::string landing = object_->creative_.landing;
    // The loader's delegate hears of the click; none once the loader was dropped.
    auto tell = [this, loader](void (BaiduNativeDelegate::*call)(BaiduNative&, BaiduNativeAdView&)) {
        auto keep = shared_from_this();
        auto l = loader.lock();
        if (!l) return;
        if (auto* d = l->delegate()) (d->*call)(*l, *this);
    };
    // A tap on a video creative lands on its video area, which the network reports as such.
    const bool video = object_->materialType() == static_cast<int>(BaiduMaterialType::Video);
    // The click event comes first, then the landing address opens, and didDismissLandingPage
    // follows on yet another turn, whatever openLanding returned.
    gate_.post([this, tell, landing, video] {
        tell(video ? &BaiduNativeDelegate::nativeAdVideoAreaClick : &BaiduNativeDelegate::nativeAdClicked);
        openLanding(landing);
        gate_.post([tell] { tell(&BaiduNativeDelegate::didDismissLandingPage); });
    });
}

} // namespace platform::adsdk
