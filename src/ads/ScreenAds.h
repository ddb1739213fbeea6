// What the screens that carry ad placements (home, search, detail, player) share: a placement made
// with the screen as its delegate and as the screen it presents from, its end when the screen
// leaves, the banner strip's height, the first ad of a native source for a card the screen draws
// itself, and tap targets that reach the screen only while it lives.
#pragma once
#include <memory>
#include <string>

#include "ads/AdHandle.h"
#include "ads/NativeAd.h"

namespace screenads {

enum class AutoNext { No, Yes };

// A placement `adType` at `position` that tells `delegate` what happens and presents from `screen`
// (both held weakly), falling over to its next source by itself when asked.
std::shared_ptr<AdHandle> make(const std::string& adType, unsigned long position,
                               const std::shared_ptr<AdHandleDelegate>& delegate,
                               const std::shared_ptr<platform::ui::ViewController>& screen,
                               AutoNext autoNext = AutoNext::No);
template <class Screen>
std::shared_ptr<AdHandle> make(const std::string& adType, unsigned long position,
                               const std::shared_ptr<Screen>& screen, AutoNext autoNext = AutoNext::No) {
    return make(adType, position, std::static_pointer_cast<AdHandleDelegate>(screen),
                std::static_pointer_cast<platform::ui::ViewController>(screen), autoNext);
}

// Stops the placement for good: nothing more is loaded, shown or reported, and its screen hears
// nothing more from it.
void stop(AdHandle& handle);
// Stops the placement and lets it go.
void end(std::shared_ptr<AdHandle>& handle);

// Height of a banner strip: 90 points on a tablet, else 50.
inline double bannerHeight() {
    return AdHandle::bannerHeight();
}

// The first ad of a GDT or Baidu native source, for a card that the screen draws itself. The
// loader is kept when the source is of that network, the first ad when the source delivered one;
// true when there is an ad to draw (a Baidu ad only while it has not expired).
bool takeFirstAd(const NativeAdObject& object, const NativeAdData& data,
                 std::shared_ptr<platform::adsdk::GDTNativeAd>& loader,
                 std::shared_ptr<platform::adsdk::GDTNativeAdData>& ad);
bool takeFirstAd(const NativeAdObject& object, const NativeAdData& data,
                 std::shared_ptr<platform::adsdk::BaiduNative>& loader,
                 std::shared_ptr<platform::adsdk::BaiduNativeAdObject>& ad);

// An action (of a control or a gesture) that calls `method` on `screen` while the screen lives:
// the views of an ad may outlive the screen that made them.
template <class Screen> auto weakly(const std::shared_ptr<Screen>& screen, void (Screen::*method)()) {
    return [weak = std::weak_ptr<Screen>(screen), method](auto&&...) {
        if (auto self = weak.lock()) ((*self).*method)();
    };
}

} // namespace screenads
