/*
 * Creates, stops and ends ad placements for screens, and picks the first ad out of a GDT or Baidu
 * native source. make wires a placement to its delegate and its presenting screen. stop cancels
 * the placement's work and then clears its delegate. end does the same and also drops the caller's
 * pointer.
 */
#include "ads/ScreenAds.h"

#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"

namespace screenads {

std::shared_ptr<AdHandle> make(const std::string& adType, unsigned long position,
                               const std::shared_ptr<AdHandleDelegate>& delegate,
                               const std::shared_ptr<platform::ui::ViewController>& screen,
                               AutoNext autoNext) {
    auto handle = AdHandle::initWithConfig(adType, position);
    handle->setDelegate(delegate);
    handle->setRootViewController(screen);
    handle->setAutoNext(autoNext == AutoNext::Yes);
    return handle;
}

void stop(AdHandle& handle) {
    handle.cancelAll();
    handle.setDelegate({});
}

void end(std::shared_ptr<AdHandle>& handle) {
    if (!handle) return;
    stop(*handle);
    // Resetting the caller's pointer turns a second end into a no-op through the null check above.
    handle.reset();
}

namespace {

template <class Loader, class List, class Ad>
bool takeFirst(const NativeAdObject& object, const NativeAdData& data, std::shared_ptr<Loader>& loader,
               std::shared_ptr<Ad>& ad) {
    auto given = std::get_if<std::shared_ptr<Loader>>(&object);
    if (!given) return false;
    // The loader is stored as soon as the source is of this network, even when no ad follows. When
    // the list is missing or empty, ad keeps whatever value it had before.
    loader = *given;
    auto ads = std::get_if<List>(&data);
    if (!ads || ads->empty()) return false;
    ad = ads->front();
    return ad != nullptr;
}

} // namespace

bool takeFirstAd(const NativeAdObject& object, const NativeAdData& data,
                 std::shared_ptr<platform::adsdk::GDTNativeAd>& loader,
                 std::shared_ptr<platform::adsdk::GDTNativeAdData>& ad) {
    return takeFirst<platform::adsdk::GDTNativeAd, GDTNativeAdList>(object, data, loader, ad);
}

bool takeFirstAd(const NativeAdObject& object, const NativeAdData& data,
                 std::shared_ptr<platform::adsdk::BaiduNative>& loader,
                 std::shared_ptr<platform::adsdk::BaiduNativeAdObject>& ad) {
    // isExpired runs only after takeFirst has returned true, so ad is non-null here.
    return takeFirst<platform::adsdk::BaiduNative, BaiduNativeAdList>(object, data, loader, ad) &&
           !ad->isExpired();
}

} // namespace screenads
