// One of the player's three ad placements (pause, pre-roll, episode switch), as the player sees
// it: the calls the player makes on it. AdHandlePlacement (PlayerAds.h) is the real one.
#pragma once

class AdHandle;

class PlayerAdPlacement {
  public:
    virtual ~PlayerAdPlacement() = default;
    virtual void loadAdConfig() = 0;
    virtual void loadAd() = 0;
    virtual void cancelAll() = 0;
    virtual void destroyAdView() = 0;
    virtual void presentInterstitial() = 0;
    // The placement's interstitial has finished loading and can be presented.
    virtual bool interstitialFinish() const = 0;
    // The person followed the placement's interstitial out of the app.
    virtual bool interstitialClick() const = 0;
    virtual void setInterstitialClick(bool on) = 0;
    // Whether the placement is served by `handle` (how the player tells which placement reports).
    virtual bool servedBy(const AdHandle&) const { return false; }

    // A load asked for while an ad is on screen waits until that ad has closed: loading now would
    // tear down the shown ad, whose close then never comes back, and put the next one over it.
    void holdLoad() { loadHeld_ = true; }
    // Runs the load held back, if any.
    void releaseHeldLoad() {
        if (!loadHeld_) return;
        loadHeld_ = false;
        loadAd();
    }
    bool loadHeld() const { return loadHeld_; }

  private:
    bool loadHeld_ = false;
};
