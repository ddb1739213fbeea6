#include "ads/NativeAdNetworks.h"

namespace nativeads {

namespace {
const nlohmann::json* inMobiContent(const NativeAdItem& item) {
    const auto* content = std::get_if<nlohmann::json>(&item);
    return content && content->is_object() ? content : nullptr;
}
std::string textAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
} // namespace

std::string inMobiPictureURL(const NativeAdItem& item) {
    const auto* content = inMobiContent(item);
    if (!content) return {};
    auto shots = content->find("screenshots");
    return shots != content->end() && shots->is_object() ? textAt(*shots, "url") : std::string();
}

std::string inMobiLandingURL(const NativeAdItem& item) {
    const auto* content = inMobiContent(item);
    return content ? textAt(*content, "landingURL") : std::string();
}

std::string gdtPictureURL(const NativeAdItem&) {
    return {};
}

void bindInMobi(const std::shared_ptr<platform::adsdk::InMobiNative>&, platform::ui::View&) {}
void unbindInMobi(const std::shared_ptr<platform::adsdk::InMobiNative>&, platform::ui::View&) {}
void reportInMobiClick(const std::shared_ptr<platform::adsdk::InMobiNative>&) {}
void attachGDT(const std::shared_ptr<platform::adsdk::GDTNativeAd>&, const NativeAdItem&,
               platform::ui::View&) {}
void clickGDT(const std::shared_ptr<platform::adsdk::GDTNativeAd>&, const NativeAdItem&) {}

std::shared_ptr<platform::adsdk::BaiduNativeAdView>
makeBaiduAdView(const std::shared_ptr<platform::adsdk::BaiduNativeAdObject>&,
                const std::shared_ptr<platform::ui::ImageView>&) {
    return nullptr;
}
std::shared_ptr<platform::ui::View> asView(const std::shared_ptr<platform::adsdk::BaiduNativeAdView>&) {
    return nullptr;
}
void trackBaiduImpression(const std::shared_ptr<platform::adsdk::BaiduNativeAdView>&,
                          const std::shared_ptr<platform::adsdk::BaiduNativeAdObject>&) {}

} // namespace nativeads
