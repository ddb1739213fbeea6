// The Baidu network's banner, interstitial and native ads (the stand-in of its SDK). The SDK asks
// its delegate for the publisher id (and, for natives, the placement id) when a load starts.
// Callbacks follow the delivery rule of AdNetwork.h.
//
//   auto native = BaiduMobAdNative::make(); native->setDelegate(this); native->requestNativeAds();
//   ... nativeAdObjectsSuccessLoad(native, objects): for an object of material type 0,
//   auto view = BaiduMobAdNativeAdView::make(frame, title, text, icon, mainImage);
//   view->loadAndDisplayNativeAdWithObject(object, [view](std::optional<AdError> e) {
//       if (!e) view->trackImpression(); });
//   A tap on the view clicks: the loader's delegate gets nativeAdClicked, the landing address
//   opens, then didDismissLandingPage.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adsdk/AdBannerView.h"
#include "platform/adsdk/AdInterstitial.h"

namespace platform::ui {
class Label;
class ImageView;
} // namespace platform::ui

namespace platform::adsdk {

class BaiduMobAdView;
class BaiduMobAdInterstitial;
class BaiduMobAdNative;
class BaiduMobAdNativeAdView;
class BaiduMobAdNativeAdObject;

// ---- banner

class BaiduMobAdViewDelegate : public AdDelegate {
  public:
    // Questions asked when the banner starts.
    virtual std::string publisherId() { return ""; }
    virtual bool enableLocation() { return false; }
    virtual void failedDisplayAd(BaiduMobAdView&, const AdError&) {}
    virtual void didAdImpressed(BaiduMobAdView&) {}
    virtual void didAdClicked(BaiduMobAdView&) {}
};

class BaiduMobAdView : public AdBannerView {
  public:
    std::string className() const override { return "BaiduMobAdView"; }
    static std::shared_ptr<BaiduMobAdView> make(ui::Rect frame = {}) { return View::make<BaiduMobAdView>(frame); }
    void setAdUnitTag(std::string tag) { adUnitTag_ = std::move(tag); }
    const std::string& adUnitTag() const { return adUnitTag_; }
    void setAdViewType(int type) { type_ = type; } // 0: the plain banner
    int adViewType() const { return type_; }
    void setDelegate(BaiduMobAdViewDelegate* d) { delegate_.set(d); }
    BaiduMobAdViewDelegate* delegate() const { return delegate_.get(); }
    // Asks the delegate for the publisher id, then fetches and shows a creative.
    void start();

  protected:
    explicit BaiduMobAdView(ui::Rect frame);
    friend class ui::View;
    void bannerDidShow() override;
    void bannerDidFail(const AdError& e) override;
    void bannerDidClick() override;

  private:
    DelegateRef<BaiduMobAdViewDelegate> delegate_;
    std::string adUnitTag_;
    int type_ = 0;
};

// ---- interstitial

class BaiduMobAdInterstitialDelegate : public AdDelegate {
  public:
    virtual std::string publisherId() { return ""; }
    virtual void interstitialSuccessToLoadAd(BaiduMobAdInterstitial&) {}
    virtual void interstitialFailToLoadAd(BaiduMobAdInterstitial&, const AdError&) {}
    virtual void interstitialSuccessPresentScreen(BaiduMobAdInterstitial&) {}
    virtual void interstitialDidAdClicked(BaiduMobAdInterstitial&) {}
    virtual void interstitialDidDismissScreen(BaiduMobAdInterstitial&) {}
};

class BaiduMobAdInterstitial : public AdInterstitial {
  public:
    static std::shared_ptr<BaiduMobAdInterstitial> make() {
        return std::shared_ptr<BaiduMobAdInterstitial>(new BaiduMobAdInterstitial());
    }
    void setDelegate(BaiduMobAdInterstitialDelegate* d) { delegate_.set(d); }
    BaiduMobAdInterstitialDelegate* delegate() const { return delegate_.get(); }
    void setAdUnitTag(std::string tag) { adUnitTag_ = std::move(tag); }
    const std::string& adUnitTag() const { return adUnitTag_; }
    void setInterstitialType(int type) { type_ = type; } // 5: the full-screen kind
    int interstitialType() const { return type_; }
    void load();
    bool isReady() const { return AdInterstitial::isReady(); }
    bool presentFromRootViewController(ui::ViewController& root) { return presentFrom(root); }

  private:
    BaiduMobAdInterstitial();
    void interstitialDidLoad() override;
    void interstitialDidFail(const AdError& e) override;
    void interstitialDidPresent() override;
    void interstitialDidClick() override;
    void interstitialDidDismiss() override;
    DelegateRef<BaiduMobAdInterstitialDelegate> delegate_;
    std::string adUnitTag_;
    int type_ = 0;
};

// ---- native

class BaiduMobAdNativeAdDelegate : public AdDelegate {
  public:
    virtual std::string publisherId() { return ""; }
    virtual std::string apId() { return ""; } // the placement id
    virtual void nativeAdObjectsSuccessLoad(BaiduMobAdNative&, const std::vector<std::shared_ptr<BaiduMobAdNativeAdObject>>&) {}
    virtual void nativeAdsFailLoad(BaiduMobAdNative&, const AdError&) {}
    virtual void nativeAdClicked(BaiduMobAdNative&, BaiduMobAdNativeAdView&) {}
    virtual void nativeAdVideoAreaClick(BaiduMobAdNative&, BaiduMobAdNativeAdView&) {}
    virtual void didDismissLandingPage(BaiduMobAdNative&, BaiduMobAdNativeAdView&) {}
};

enum class BaiduMaterialType : int { Normal = 0, Video = 1, Html = 2 };

// One native ad of a Baidu load.
class BaiduMobAdNativeAdObject {
  public:
    explicit BaiduMobAdNativeAdObject(AdCreative creative, std::weak_ptr<BaiduMobAdNative> loader);
    const std::string& title() const { return creative_.title; }
    const std::string& text() const { return creative_.desc; }
    const std::string& iconImageURLString() const { return creative_.icon; }
    const std::string& mainImageURLString() const { return creative_.img; }
    int materialType() const { return creative_.materialType; } // 0: a plain picture
    bool isExpired() const { return creative_.expired; }
    const AdCreative& creative() const { return creative_; }

  private:
    friend class BaiduMobAdNativeAdView;
    AdCreative creative_;
    std::weak_ptr<BaiduMobAdNative> loader_;
    bool impressed_ = false;
};

// The native loader.
class BaiduMobAdNative : public std::enable_shared_from_this<BaiduMobAdNative> {
  public:
    static std::shared_ptr<BaiduMobAdNative> make() { return std::shared_ptr<BaiduMobAdNative>(new BaiduMobAdNative()); }
    ~BaiduMobAdNative();
    void setDelegate(BaiduMobAdNativeAdDelegate* d) { delegate_.set(d); }
    BaiduMobAdNativeAdDelegate* delegate() const { return delegate_.get(); }
    // Asks the delegate for the publisher and placement ids, then fetches the ads.
    void requestNativeAds();

  private:
    BaiduMobAdNative() = default;
    friend class BaiduMobAdNativeAdView;
    DelegateRef<BaiduMobAdNativeAdDelegate> delegate_;
    std::unique_ptr<CreativeRequest> request_;
    CallbackGate gate_;
};

// The view that shows a native ad object in the application's own title, text, icon and main
// picture views (each optional; given views become its subviews). A tap on it clicks the ad.
class BaiduMobAdNativeAdView : public ui::View {
  public:
    std::string className() const override { return "BaiduMobAdNativeAdView"; }
    static std::shared_ptr<BaiduMobAdNativeAdView> make(ui::Rect frame, std::shared_ptr<ui::Label> title,
                                                   std::shared_ptr<ui::Label> text,
                                                   std::shared_ptr<ui::ImageView> icon,
                                                   std::shared_ptr<ui::ImageView> mainImage) {
        return View::make<BaiduMobAdNativeAdView>(frame, std::move(title), std::move(text), std::move(icon),
                                             std::move(mainImage));
    }
    // Fills the views from the object (pictures through the image loader); the completion runs
    // on a later turn with no error, or an error for an expired object or one of another material
    // type than a plain picture.
    void loadAndDisplayNativeAdWithObject(std::shared_ptr<BaiduMobAdNativeAdObject> object,
                                          std::function<void(std::optional<AdError>)> completion = nullptr);
    // Counts the impression of the shown object once.
    void trackImpression();
    // What a tap does: click trackers, the loader's nativeAdClicked, the landing address, then
    // didDismissLandingPage. Nothing without an object.
    void click();
    std::shared_ptr<BaiduMobAdNativeAdObject> adObject() const { return object_; }
    std::shared_ptr<ui::Label> titleLabel() const { return title_; }
    std::shared_ptr<ui::Label> textLabel() const { return text_; }
    std::shared_ptr<ui::ImageView> iconImageView() const { return icon_; }
    std::shared_ptr<ui::ImageView> mainImageView() const { return mainImage_; }

  protected:
    BaiduMobAdNativeAdView(ui::Rect frame, std::shared_ptr<ui::Label> title, std::shared_ptr<ui::Label> text,
                      std::shared_ptr<ui::ImageView> icon, std::shared_ptr<ui::ImageView> mainImage);
    friend class ui::View;
    void didCreate() override;

  private:
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> text_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::ImageView> mainImage_;
    std::shared_ptr<BaiduMobAdNativeAdObject> object_;
    CallbackGate gate_;
};

} // namespace platform::adsdk
