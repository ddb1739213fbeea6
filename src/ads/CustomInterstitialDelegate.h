// What a CustomInterstitial tells its owner. Both operations are optional: a delegate names the
// ones it takes in implementedInterstitialOperations().
#pragma once

class CustomInterstitial;

class CustomInterstitialDelegate {
  public:
    enum Operation : unsigned {
        DidClose = 1u << 0,
        DidClick = 1u << 1,
        AllOperations = DidClose | DidClick,
    };
    virtual ~CustomInterstitialDelegate() = default;
    virtual unsigned implementedInterstitialOperations() const { return AllOperations; }
    bool respondsTo(Operation op) const { return (implementedInterstitialOperations() & op) != 0; }

    // The overlay was closed (its close button, or its owner asked).
    virtual void customInterstitialDidClose(CustomInterstitial& /*overlay*/) {}
    // The ad area was tapped.
    virtual void customInterstitialDidClick(CustomInterstitial& /*overlay*/) {}
};
