// The interstitial every network shows: it fetches one creative and its picture, and when asked
// presents a full-screen screen with the picture and a close control. A tap on the picture pings
// the click trackers and opens the landing address; the close control dismisses the screen. The
// network interstitials derive from it and turn its events into their own callbacks.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/adsdk/AdNetwork.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Image;
class ImageView;
class Button;
} // namespace platform::ui

namespace platform::adsdk {

// The full-screen screen of an interstitial: the picture (identifier "ad.interstitial.picture",
// a tap on it clicks) on black, and a close control (identifier "ad.interstitial.close").
class AdInterstitialViewController : public ui::ViewController {
  public:
    std::string className() const override { return "AdInterstitialViewController"; }
    struct Actions {
        std::function<void()> click;     // the picture was tapped
        std::function<void()> willClose; // the close control was tapped
        std::function<void()> didClose;  // the screen is gone
    };
    AdInterstitialViewController(std::shared_ptr<ui::Image> picture, Actions actions);
    void loadView() override;
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskAll; }
    bool prefersStatusBarHidden() const override { return true; }
    // What the close control does: dismisses this screen, then tells the interstitial.
    void close();
    void click();

  private:
    std::shared_ptr<ui::Image> picture_;
    Actions actions_;
    bool closing_ = false;
};

class AdInterstitial : public std::enable_shared_from_this<AdInterstitial> {
  public:
    virtual ~AdInterstitial();
    AdInterstitial(const AdInterstitial&) = delete;
    AdInterstitial& operator=(const AdInterstitial&) = delete;

    Network network() const { return network_; }
    // Loaded with its picture, not expired, and not yet presented.
    bool isReady() const;
    bool isPresented() const { return screen_.lock() != nullptr; }
    const std::optional<AdCreative>& creative() const { return creative_; }
    // The screen while it is presented, else nullptr.
    std::shared_ptr<AdInterstitialViewController> presentedScreen() const { return screen_.lock(); }

  protected:
    explicit AdInterstitial(Network network);
    // Fetches a creative and its picture (replacing any load under way).
    void startLoading(std::map<std::string, std::string> params);
    // Presents the screen from `root` when ready; false (and nothing shown) otherwise.
    bool presentFrom(ui::ViewController& root);

    // Events, each on its own later turn of the main queue, while the interstitial lives.
    virtual void interstitialDidLoad() {}
    virtual void interstitialDidFail(const AdError&) {}
    virtual void interstitialDidPresent() {}
    virtual void interstitialDidClick() {}             // tapped: before the landing address opens
    virtual void interstitialWillLeaveApplication() {} // the landing address is being opened
    virtual void interstitialWillDismiss() {}          // the close control was tapped
    virtual void interstitialDidDismiss() {}           // the screen is gone

    CallbackGate gate_;

  private:
    Network network_;
    std::unique_ptr<CreativeRequest> request_;
    std::optional<AdCreative> creative_;
    std::shared_ptr<ui::Image> picture_;
    std::weak_ptr<AdInterstitialViewController> screen_;
    bool presented_ = false;
};

} // namespace platform::adsdk
