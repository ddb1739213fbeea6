/*
 * Thin adapters between the native renderings and the GDT, InMobi and Baidu facades. The readers
 * pull text out of a NativeAdItem and give an empty string whenever the item holds another
 * network's alternative, a null pointer or JSON of the wrong shape. The actions do nothing when
 * the network object or the ad is missing, so callers can pass whatever a source delivered without
 * checking it first.
 */
#include "ads/NativeAdNetworks.h"

#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/adsdk/InMobi.h"

using namespace platform::adsdk;

namespace nativeads {

namespace {
// Only the Json alternative counts as InMobi content, and only when it is an object, so the
// callers' find calls never run on an array or a scalar.
const platform::Json* inMobiContent(const NativeAdItem& item) {
    const auto* content = std::get_if<platform::Json>(&item);
    return content && content->is_object() ? content : nullptr;
}
// A missing key and a non-string value both give an empty string; a number under "img", for
// example, reads as "".
std::string textAt(const platform::Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
} // namespace

std::string inMobiPictureURL(const NativeAdItem& item) {
    const auto* content = inMobiContent(item);
    if (!content) return {};
    // The picture address sits one level down, under "screenshots" and then "url", so the shape is
    // checked at both levels.
    auto shots = content->find("screenshots");
    return shots != content->end() && shots->is_object() ? textAt(*shots, "url") : std::string();
}

std::string inMobiLandingURL(const NativeAdItem& item) {
    const auto* content = inMobiContent(item);
    return content ? textAt(*content, "landingURL") : std::string();
}

std::string gdtPictureURL(const NativeAdItem& item) {
    const auto* ad = std::get_if<std::shared_ptr<GDTNativeAdData>>(&item);
    return ad && *ad && (*ad)->properties().is_object() ? textAt((*ad)->properties(), "img") : std::string();
}

void bindInMobi(const std::shared_ptr<InMobiNative>& native, platform::ui::View& view) {
    if (native) InMobiSdk::bind(*native, view);
}

void unbindInMobi(const std::shared_ptr<InMobiNative>& native, platform::ui::View& view) {
    // Unbinds only when this native's bound view is this very view, so a view this native is not
    // bound to keeps its own binding.
    if (native && InMobiSdk::boundView(*native) == &view) InMobiSdk::unbind(view);
}

void reportInMobiClick(const std::shared_ptr<InMobiNative>& native) {
    if (native) native->reportAdClick();
}

void attachGDT(const std::shared_ptr<GDTNativeAd>& native, const NativeAdItem& item,
               platform::ui::View& view) {
    const auto* ad = std::get_if<std::shared_ptr<GDTNativeAdData>>(&item);
    if (native && ad && *ad) native->attachAd(**ad, view);
}

void clickGDT(const std::shared_ptr<GDTNativeAd>& native, const NativeAdItem& item) {
    const auto* ad = std::get_if<std::shared_ptr<GDTNativeAdData>>(&item);
    if (native && ad && *ad) native->clickAd(**ad);
}

std::shared_ptr<BaiduNativeAdView>
makeBaiduAdView(const std::shared_ptr<BaiduNativeAdObject>& ad,
                const std::shared_ptr<platform::ui::ImageView>& mainImage) {
    if (!ad || ad->materialType() != 0) return nullptr;
    auto view = BaiduNativeAdView::make({}, nullptr, nullptr, nullptr, mainImage);
    // The load result is ignored here; impressions are counted through trackBaiduImpression or
    // displayBaiduAd.
    view->loadAndDisplayNativeAdWithObject(ad, [](std::optional<platform::adsdk::AdError>) {});
    return view;
}

std::shared_ptr<platform::ui::View> asView(const std::shared_ptr<BaiduNativeAdView>& view) {
    return view;
}

void trackBaiduImpression(const std::shared_ptr<BaiduNativeAdView>& view,
                          const std::shared_ptr<BaiduNativeAdObject>&) {
    // The ad argument is not used; the impression is recorded on the view alone.
    if (view) view->trackImpression();
}

void displayBaiduAd(const std::shared_ptr<BaiduNativeAdView>& view, const std::shared_ptr<BaiduNativeAdObject>& ad) {
    if (!view) return;
    // The callback holds the view weakly, so a pending load does not keep a view alive after its
    // owner has dropped it.
    std::weak_ptr<BaiduNativeAdView> weakView = view;
    view->loadAndDisplayNativeAdWithObject(ad, [weakView](std::optional<platform::adsdk::AdError> e) {
        auto shown = weakView.lock();
        if (!e && shown) shown->trackImpression();
    });
}

} // namespace nativeads
