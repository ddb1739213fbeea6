/*
 * Shows a GDT splash over a cover view added to the app's window. loadAdAndShowInWindow stops any
 * earlier run, removes the old cover and adds a new cover the size of the window's bounds. It then
 * starts SplashAdRun with the appkey, the placement id, fetchDelay_ and that cover. Delegate calls
 * go out on later turns through dispatch::async, checked against weak pointers to the splash and
 * its delegate. The cover comes off on failure, on close and in the destructor.
 */
#include "platform/adsdk/GDTSplashAd.h"

#include "platform/adsdk/SplashCover.h"
#include "platform/foundation/MainLoop.h"

namespace platform::adsdk {

std::shared_ptr<GDTSplashAd> GDTSplashAd::create(std::string appkey, std::string placementId) {
    return std::shared_ptr<GDTSplashAd>(new GDTSplashAd(std::move(appkey), std::move(placementId)));
}

GDTSplashAd::GDTSplashAd(std::string appkey, std::string placementId)
    : appkey_(std::move(appkey)), placementId_(std::move(placementId)) {}

GDTSplashAd::~GDTSplashAd() {
    // The run is stopped first so that its callbacks, which capture this, cannot remove the cover
    // again or post anything during destruction.
    run_.stop();
    removeCover();
}

void GDTSplashAd::tell(void (GDTSplashAdDelegate::*call)(GDTSplashAd&)) {
    std::weak_ptr<GDTSplashAd> weak = weak_from_this();
    dispatch::async([weak, call] {
        auto self = weak.lock();
        auto delegate = self ? self->delegate_.lock() : nullptr;
        if (delegate) ((*delegate).*call)(*self);
    });
}

void GDTSplashAd::removeCover() {
    // cover_ is null before the first load and after each removal, so calling this repeatedly does
    // nothing more.
    if (cover_) cover_->removeFromSuperview();
    cover_.reset();
}

void GDTSplashAd::loadAdAndShowInWindow(const std::shared_ptr<ui::Window>& window) {
    run_.stop();
    removeCover();
    std::weak_ptr<GDTSplashAd> weak = weak_from_this();
    // With no window nothing is added, and the failure still arrives on a later turn with the
    // reason "no window".
    if (!window) {
        dispatch::async([weak] {
            auto self = weak.lock();
            auto delegate = self ? self->delegate_.lock() : nullptr;
            if (delegate) delegate->splashAdFailToPresent(*self, "no window");
        });
        return;
    }
    cover_ = makeSplashCover(window->bounds(), background_);
    cover_->setIdentifier("gdt-splash");
    window->addSubview(cover_);

    SplashAdRun::Events events;
    events.presented = [this] { tell(&GDTSplashAdDelegate::splashAdSuccessPresentScreen); };
    events.failed = [this, weak](const std::string& why) {
        // The cover comes off at once, before the delegate hears of the failure on a later turn.
        removeCover();
        dispatch::async([weak, why] {
            auto self = weak.lock();
            auto delegate = self ? self->delegate_.lock() : nullptr;
            if (delegate) delegate->splashAdFailToPresent(*self, why);
        });
    };
    events.clicked = [this] { tell(&GDTSplashAdDelegate::splashAdClicked); };
    events.leavesApp = [this] { tell(&GDTSplashAdDelegate::splashAdApplicationWillEnterBackground); };
    events.closed = [this] {
        // The cover is removed before the close notice is posted, so the delegate never sees it
        // still on the window.
        removeCover();
        tell(&GDTSplashAdDelegate::splashAdClosed);
    };
    run_.start(Network::GDT, appkey_, placementId_, fetchDelay_, cover_, std::move(events));
}

} // namespace platform::adsdk
