/*
 * Runs a Baidu splash. loadAndDisplayUsingContainerView stops any earlier run, checks the
 * container and the delegate, and asks the delegate for the publisher id. It then hands
 * SplashAdRun the publisher, the ad unit tag, kFetchSeconds, the container and event callbacks.
 * Each delegate call is posted with dispatch::async and locks both the splash and the delegate on
 * that later turn, so if either is gone by then the call is skipped. The destructor stops the run.
 */
#include "platform/adsdk/BaiduSplashAd.h"

#include "platform/foundation/MainLoop.h"

namespace platform::adsdk {

std::shared_ptr<BaiduSplashAd> BaiduSplashAd::create() {
    return std::shared_ptr<BaiduSplashAd>(new BaiduSplashAd());
}

BaiduSplashAd::~BaiduSplashAd() {
    // The run's event callbacks capture this, so the run is stopped before the object is
    // destroyed.
    run_.stop();
}

// Posts the member call to a later turn and re-locks the splash and the delegate there; if either
// has been dropped, nothing is called.
void BaiduSplashAd::tell(void (BaiduSplashAdDelegate::*call)(BaiduSplashAd&)) {
    std::weak_ptr<BaiduSplashAd> weak = weak_from_this();
    dispatch::async([weak, call] {
        auto self = weak.lock();
        auto delegate = self ? self->delegate_.lock() : nullptr;
        if (delegate) ((*delegate).*call)(*self);
    });
}

void BaiduSplashAd::loadAndDisplayUsingContainerView(const std::shared_ptr<ui::View>& container) {
    // Stops any earlier run before a new one starts.
    run_.stop();
    std::weak_ptr<BaiduSplashAd> weak = weak_from_this();
    auto fail = [weak](const std::string& why) {
        dispatch::async([weak, why] {
            auto self = weak.lock();
            auto delegate = self ? self->delegate_.lock() : nullptr;
            if (delegate) delegate->splashlFailPresentScreen(*self, why);
        });
    };
    auto delegate = delegate_.lock();
    // A missing container is reported first. With neither a container nor a delegate, the reason
    // given is "no container view".
    if (!container || !delegate) return fail(container ? "no delegate" : "no container view");
    const std::string publisher = delegate->publisherId();
    delegate->enableLocation(); // asked, as the network does; nothing here uses a location

    SplashAdRun::Events events;
    events.presented = [this] { tell(&BaiduSplashAdDelegate::splashSuccessPresentScreen); };
    events.failed = fail;
    events.clicked = [this] { tell(&BaiduSplashAdDelegate::splashDidClicked); };
    events.closed = [this] { tell(&BaiduSplashAdDelegate::splashDidDismissScreen); };
    run_.start(Network::Baidu, publisher, adUnitTag_, kFetchSeconds, container, std::move(events));
}

} // namespace platform::adsdk
