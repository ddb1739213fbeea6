// Reaches the player's state that only other parts of the program set: the ad placements (made by
// the advertising module) and whether an interstitial is on screen.
#pragma once
#include <memory>

#include "playback/PlayerAdPlacement.h"
#include "playback/PlayerViewController.h"

class PlayerViewControllerTestPeer {
  public:
    static void setPlacements(PlayerViewController& p, std::shared_ptr<PlayerAdPlacement> ad,
                              std::shared_ptr<PlayerAdPlacement> adVod, std::shared_ptr<PlayerAdPlacement> adSwitch) {
        p.ad_ = std::move(ad);
        p.adVod_ = std::move(adVod);
        p.adSwitch_ = std::move(adSwitch);
    }
    static void setShowInterstitial(PlayerViewController& p, bool on) { p.showInterstitial_ = on; }
};

namespace playertest {

// A placement that records what the player asks of it.
class RecordingPlacement : public PlayerAdPlacement {
  public:
    void loadAdConfig() override {}
    void loadAd() override { ++loads; }
    void cancelAll() override {}
    void destroyAdView() override { ++destroys; }
    void presentInterstitial() override {}
    bool interstitialFinish() const override { return false; }
    bool interstitialClick() const override { return clicked; }
    void setInterstitialClick(bool on) override { clicked = on; }

    int loads = 0;
    int destroys = 0;
    bool clicked = false;
};

} // namespace playertest
