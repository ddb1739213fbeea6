// What a native ad source delivers, as the ad networks hand it over: the network's native
// loader (or native object), the ads it delivered, and one single ad as a rendering takes it.
#pragma once
#include <memory>
#include <variant>
#include <vector>

#include "platform/foundation/Json.h"

namespace platform::adsdk {
class GDTNativeAd;
class GDTNativeAdData;
class InMobiNative;
class BaiduNative;
class BaiduNativeAdObject;
} // namespace platform::adsdk

// The network object a native source was loaded with (nothing on a failure).
using NativeAdObject = std::variant<std::monostate, std::shared_ptr<platform::adsdk::GDTNativeAd>,
                                    std::shared_ptr<platform::adsdk::InMobiNative>,
                                    std::shared_ptr<platform::adsdk::BaiduNative>>;

// The ads a native source delivered: GDT and Baidu a list of ads, InMobi its parsed content
// (an object with "screenshots" and "landingURL").
using GDTNativeAdList = std::vector<std::shared_ptr<platform::adsdk::GDTNativeAdData>>;
using BaiduNativeAdList = std::vector<std::shared_ptr<platform::adsdk::BaiduNativeAdObject>>;
using NativeAdData = std::variant<std::monostate, GDTNativeAdList, platform::Json, BaiduNativeAdList>;

// One native ad as CustomBanner and CustomInterstitial draw it.
using NativeAdItem = std::variant<std::monostate, std::shared_ptr<platform::adsdk::GDTNativeAdData>,
                                  platform::Json, std::shared_ptr<platform::adsdk::BaiduNativeAdObject>>;
