// What an ad placement tells the screen that owns it. Every operation is optional: a delegate
// overrides the ones it wants and names them in implementedAdOperations(); the handler calls
// nothing else. A delegate that does not take ListLoaded gets its first source loaded for it.
#pragma once
#include <optional>

#include "ads/AdError.h"
#include "ads/NativeAd.h"

class AdHandle;

class AdHandleDelegate {
  public:
    enum Operation : unsigned {
        ListLoaded = 1u << 0,   // loadAdConfigCompleted
        AdLoaded = 1u << 1,     // loadAdCompleted
        AdClosed = 1u << 2,     // adViewDidClose
        AdClicked = 1u << 3,    // adViewDidClick
        NativeLoaded = 1u << 4, // loadNativeAdCompleted
        AllOperations = ListLoaded | AdLoaded | AdClosed | AdClicked | NativeLoaded,
    };

    virtual ~AdHandleDelegate() = default;

    virtual unsigned implementedAdOperations() const { return AllOperations; }
    bool respondsTo(Operation op) const { return (implementedAdOperations() & op) != 0; }

    // A non-empty source list arrived; the error is always empty.
    virtual void loadAdConfigCompleted(AdHandle& /*handle*/, const std::optional<AdError>& /*error*/) {}
    // A banner, an interstitial or the handler's own native banner loaded (no error), or such a
    // source failed (code 999).
    virtual void loadAdCompleted(AdHandle& /*handle*/, const std::optional<AdError>& /*error*/) {}
    // An interstitial was dismissed, or a "banner" placement was clicked or closed.
    virtual void adViewDidClose(AdHandle& /*handle*/) {}
    // A click is being reported.
    virtual void adViewDidClick(AdHandle& /*handle*/) {}
    // A native source loaded (its network object and ads, no error) or failed (nothing, error).
    virtual void loadNativeAdCompleted(AdHandle& /*handle*/, const NativeAdObject& /*adObject*/,
                                       const NativeAdData& /*adData*/,
                                       const std::optional<AdError>& /*error*/) {}
};
