// The Baidu network's banner, interstitial and native ads (the stand-in of its SDK). The SDK asks
// its delegate for the publisher id (and, for natives, the placement id) when a load starts.
// Callbacks follow the delivery rule of AdNetwork.h.
//
//   auto native = BaiduNative::make(); native->setDelegate(this); native->requestNativeAds();
//   ... nativeAdObjectsSuccessLoad(native, objects): for an object of material type 0,
//   auto view = BaiduNativeAdView::make(frame, title, text, icon, mainImage);
//   view->loadAndDisplayNativeAdWithObject(object, [view](std::optional<AdError> e) {
//       if (!e) view->trackImpression(); });
//   A tap on the view clicks: the loader's delegate gets nativeAdClicked (nativeAdVideoAreaClick
//   for a video creative), the landing address opens, then didDismissLandingPage.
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

class BaiduBannerView;
class BaiduInterstitial;
class BaiduNative;
class BaiduNativeAdView;
class BaiduNativeAdObject;

// ---- banner

class BaiduBannerViewDelegate : public AdDelegate {
  public:
    // Questions asked when the banner starts.
    virtual std::string publisherId() { return ""; }
    virtual bool enableLocation() { return false; }
    virtual void failedDisplayAd(BaiduBannerView&, const AdError&) {}
    virtual void didAdImpressed(BaiduBannerView&) {}
    virtual void didAdClicked(BaiduBannerView&) {}
};

class BaiduBannerView : public AdBannerView {
  public:
    std::string className() const override { return "BaiduBannerView"; }
    static std::shared_ptr<BaiduBannerView> make(ui::Rect frame = {}) { return View::make<BaiduBannerView>(frame); }
    void setAdUnitTag(std::string tag) { adUnitTag_ = std::move(tag); }
    const std::string& adUnitTag() const { return adUnitTag_; }
    void setAdViewType(int type) { type_ = type; } // 0: the plain banner
    int adViewType() const { return type_; }
    void setDelegate(BaiduBannerViewDelegate* d) { delegate_.set(d); }
    BaiduBannerViewDelegate* delegate() const { return delegate_.get(); }
    // Asks the delegate for the publisher id, then fetches and shows a creative.
    void start();

  protected:
    explicit BaiduBannerView(ui::Rect frame);
    friend class ui::View;
    void bannerDidShow() override;
    void bannerDidFail(const AdError& e) override;
    void bannerDidClick() override;

  private:
    DelegateRef<BaiduBannerViewDelegate> delegate_;
    std::string adUnitTag_;
    int type_ = 0;
};

// ---- interstitial

class BaiduInterstitialDelegate : public AdDelegate {
  public:
    virtual std::string publisherId() { return ""; }
    virtual void interstitialSuccessToLoadAd(BaiduInterstitial&) {}
    virtual void interstitialFailToLoadAd(BaiduInterstitial&, const AdError&) {}
    virtual void interstitialSuccessPresentScreen(BaiduInterstitial&) {}
    virtual void interstitialDidAdClicked(BaiduInterstitial&) {}
    virtual void interstitialDidDismissScreen(BaiduInterstitial&) {}
};

class BaiduInterstitial : public AdInterstitial {
  public:
    static std::shared_ptr<BaiduInterstitial> make() {
        return std::shared_ptr<BaiduInterstitial>(new BaiduInterstitial());
    }
    void setDelegate(BaiduInterstitialDelegate* d) { delegate_.set(d); }
    BaiduInterstitialDelegate* delegate() const { return delegate_.get(); }
    void setAdUnitTag(std::string tag) { adUnitTag_ = std::move(tag); }
    const std::string& adUnitTag() const { return adUnitTag_; }
    void setInterstitialType(int type) { type_ = type; } // 5: the full-screen kind
    int interstitialType() const { return type_; }
    void load();
    bool isReady() const { return AdInterstitial::isReady(); }
    bool presentFromRootViewController(ui::ViewController& root) { return presentFrom(root); }

  private:
    BaiduInterstitial();
    void interstitialDidLoad() override;
    void interstitialDidFail(const AdError& e) override;
    void interstitialDidPresent() override;
    void interstitialDidClick() override;
    void interstitialDidDismiss() override;
    DelegateRef<BaiduInterstitialDelegate> delegate_;
    std::string adUnitTag_;
    int type_ = 0;
};

// ---- native

class BaiduNativeDelegate : public AdDelegate {
  public:
    virtual std::string publisherId() { return ""; }
    virtual std::string apId() { return ""; } // the placement id
    virtual void nativeAdObjectsSuccessLoad(BaiduNative&, const std::vector<std::shared_ptr<BaiduNativeAdObject>>&) {}
    virtual void nativeAdsFailLoad(BaiduNative&, const AdError&) {}
    virtual void nativeAdClicked(BaiduNative&, BaiduNativeAdView&) {}
    virtual void nativeAdVideoAreaClick(BaiduNative&, BaiduNativeAdView&) {}
    virtual void didDismissLandingPage(BaiduNative&, BaiduNativeAdView&) {}
};

enum class BaiduMaterialType : int { Normal = 0, Video = 1, Html = 2 };

// One native ad of a Baidu load.
class BaiduNativeAdObject {
  public:
    explicit BaiduNativeAdObject(AdCreative creative, std::weak_ptr<BaiduNative> loader);
    const std::string& title() const { return creative_.title; }
    const std::string& text() const { return creative_.desc; }
    const std::string& iconImageURLString() const { return creative_.icon; }
    const std::string& mainImageURLString() const { return creative_.img; }
    int materialType() const { return creative_.materialType; } // 0: a plain picture
    bool isExpired() const { return creative_.expired; }
    const AdCreative& creative() const { return creative_; }

  private:
    friend class BaiduNativeAdView;
    AdCreative creative_;
    std::weak_ptr<BaiduNative> loader_;
    bool impressed_ = false;
};

// The native loader.
class BaiduNative : public std::enable_shared_from_this<BaiduNative> {
  public:
    static std::shared_ptr<BaiduNative> make() { return std::shared_ptr<BaiduNative>(new BaiduNative()); }
    ~BaiduNative();
    void setDelegate(BaiduNativeDelegate* d) { delegate_.set(d); }
    BaiduNativeDelegate* delegate() const { return delegate_.get(); }
    // Asks the delegate for the publisher and placement ids, then fetches the ads.
    void requestNativeAds();

  private:
    BaiduNative() = default;
    friend class BaiduNativeAdView;
    DelegateRef<BaiduNativeDelegate> delegate_;
    std::unique_ptr<CreativeRequest> request_;
    CallbackGate gate_;
};

// The view that shows a native ad object in the application's own title, text, icon and main
// picture views (each optional; given views become its subviews). A tap on it clicks the ad.
class BaiduNativeAdView : public ui::View {
  public:
    std::string className() const override { return "BaiduNativeAdView"; }
    static std::shared_ptr<BaiduNativeAdView> make(ui::Rect frame, std::shared_ptr<ui::Label> title,
                                                   std::shared_ptr<ui::Label> text,
                                                   std::shared_ptr<ui::ImageView> icon,
                                                   std::shared_ptr<ui::ImageView> mainImage) {
        return View::make<BaiduNativeAdView>(frame, std::move(title), std::move(text), std::move(icon),
                                             std::move(mainImage));
    }
    // Fills the views from the object (pictures through the image loader); the completion runs
    // on a later turn with no error, or an error for an expired object or one of another material
    // type than a plain picture.
    void loadAndDisplayNativeAdWithObject(std::shared_ptr<BaiduNativeAdObject> object,
                                          std::function<void(std::optional<AdError>)> completion = nullptr);
    // Counts the impression of the shown object once.
    void trackImpression();
    // What a tap does: click trackers, the loader's nativeAdClicked (nativeAdVideoAreaClick for a
    // video creative), the landing address, then didDismissLandingPage. Nothing without an object.
    void click();
    std::shared_ptr<BaiduNativeAdObject> adObject() const { return object_; }
    std::shared_ptr<ui::Label> titleLabel() const { return title_; }
    std::shared_ptr<ui::Label> textLabel() const { return text_; }
    std::shared_ptr<ui::ImageView> iconImageView() const { return icon_; }
    std::shared_ptr<ui::ImageView> mainImageView() const { return mainImage_; }

  protected:
    BaiduNativeAdView(ui::Rect frame, std::shared_ptr<ui::Label> title, std::shared_ptr<ui::Label> text,
                      std::shared_ptr<ui::ImageView> icon, std::shared_ptr<ui::ImageView> mainImage);
    friend class ui::View;
    void didCreate() override;

  private:
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> text_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::ImageView> mainImage_;
    std::shared_ptr<BaiduNativeAdObject> object_;
    CallbackGate gate_;
};

} // namespace platform::adsdk
