// The base of the app's screens: the shared back button, a light or dark navigation bar, a
// blocking loading mask, a two-second text toast and usage-analytics page views. Subclasses call
// the base first in viewDidLoad and viewWillAppear.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/widgets/ProgressHud.h"

class BaseViewController : public platform::ui::ViewController {
  public:
    std::string className() const override { return "BaseViewController"; }

    static constexpr double kToastSeconds = 2.0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // A loading overlay over the whole screen; dims it when `dim`. A mask still shown from an
    // earlier call is taken away first, so none is ever left behind without an owner.
    void showMask(const std::optional<std::string>& text, bool dim);
    void hideMask();
    // A text toast over `host` that lets touches through and hides itself after two seconds;
    // it replaces a toast still shown.
    void showHud(const std::string& text, platform::ui::View& host);
    void logPageView(const std::string& page, bool isEnter);

    std::shared_ptr<platform::widgets::ProgressHud> hud_mask() const { return hud_mask_; }
    void setHud_mask(std::shared_ptr<platform::widgets::ProgressHud> h) { hud_mask_ = std::move(h); }
    platform::ui::Rect viewFrame() const { return viewFrame_; }
    void setViewFrame(platform::ui::Rect r) { viewFrame_ = r; }
    bool darkNavBar() const { return darkNavBar_; }
    void setDarkNavBar(bool on) { darkNavBar_ = on; }

    // The back-button picture shown on screens pushed over this one.
    static std::shared_ptr<platform::ui::Image> backButtonImage();

  private:
    friend class BaseViewControllerTestPeer; // reads the toast shown now
    std::shared_ptr<platform::widgets::ProgressHud> newOverlay();
    std::shared_ptr<platform::widgets::ProgressHud> hud_mask_;
    platform::ui::Rect viewFrame_;
    bool darkNavBar_ = false;
    std::shared_ptr<platform::widgets::ProgressHud> hud_;
};
