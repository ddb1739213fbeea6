// A player ad placement served by an AdHandle: the player's calls passed on to the handler.
#pragma once
#include <memory>

#include "ads/AdHandle.h"
#include "ads/ScreenAds.h"
#include "playback/PlayerAdPlacement.h"

class AdHandlePlacement : public PlayerAdPlacement {
  public:
    explicit AdHandlePlacement(std::shared_ptr<AdHandle> handle) : handle_(std::move(handle)) {}
    void loadAdConfig() override { handle_->loadAdConfig(); }
    void loadAd() override { handle_->loadAd(); }
    // Cancels the handler for good and stops it telling the player anything.
    void cancelAll() override { screenads::stop(*handle_); }
    void destroyAdView() override { handle_->destroyAdView(); }
    void presentInterstitial() override { handle_->presentInterstitial(); }
    bool interstitialFinish() const override { return handle_->interstitialFinish(); }
    bool interstitialClick() const override { return handle_->interstitialClick(); }
    void setInterstitialClick(bool on) override { handle_->setInterstitialClick(on); }
    bool servedBy(const AdHandle& handle) const override { return &handle == handle_.get(); }
    const std::shared_ptr<AdHandle>& handle() const { return handle_; }

  private:
    std::shared_ptr<AdHandle> handle_;
};
