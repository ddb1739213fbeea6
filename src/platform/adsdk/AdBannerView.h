// The banner every network draws: a view that fetches one creative, shows its picture (counting
// the impression once it is drawn), and on a tap pings the click trackers and opens the landing
// address. The network banners derive from it and turn its events into their own callbacks.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/adsdk/AdNetwork.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
class Button;
} // namespace platform::ui

namespace platform::adsdk {

class AdBannerView : public ui::View {
  public:
    std::string className() const override { return "AdBannerView"; }
    Network network() const { return network_; }
    // The creative shown, once it has loaded.
    const std::optional<AdCreative>& creative() const { return creative_; }
    bool isLoading() const { return request_ != nullptr; }
    // What a tap on the banner does: pings the click trackers, tells the network, opens the
    // landing address. Nothing before a creative is shown.
    void click();
    // Stops a load under way and forgets what was posted; no callback follows.
    void stopLoading();

    void layoutSubviews() override;

  protected:
    AdBannerView(Network network, ui::Rect frame);
    void didCreate() override;
    // Fetches a creative (replacing any load under way); then loads its picture and shows it.
    void startLoading(std::map<std::string, std::string> params);
    // A small close control in the top right corner that calls bannerDidClose().
    void setCloseControlShown(bool on);

    // Events, each on its own later turn of the main queue, while the banner lives.
    virtual void bannerDidShow() {}                 // the creative is drawn (impression pinged)
    virtual void bannerDidFail(const AdError&) {}   // no creative, or its picture did not load
    virtual void bannerDidClick() {}                // tapped: before the landing address opens
    virtual void bannerWillLeaveApplication() {}    // the landing address is being opened
    virtual void bannerDidClose() {}                // the close control was tapped

    CallbackGate gate_;

  private:
    void show(AdCreative creative);
    Network network_;
    std::unique_ptr<CreativeRequest> request_;
    std::optional<AdCreative> creative_;
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::Button> close_;
};

} // namespace platform::adsdk
