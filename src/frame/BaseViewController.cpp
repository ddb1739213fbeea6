#include "frame/BaseViewController.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

using platform::ui::Color;
using platform::widgets::HudMode;
using platform::widgets::ProgressHud;

std::shared_ptr<platform::ui::Image> BaseViewController::backButtonImage() {
    auto img = platform::ui::Image::named("nav_icon_back");
    return img ? img->resizableImageWithCapInsets({0, 20, 0, 0}) : nullptr;
}

void BaseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // An item without a title whose picture is the back arrow: the bar shows it on the screens
    // pushed over this one.
    auto back =
        platform::ui::BarButtonItem::withImage(backButtonImage(), platform::ui::BarButtonItemStyle::Plain);
    navigationItem().setBackBarButtonItem(back);
}

void BaseViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    platform::ui::Application::sharedApplication().setStatusBarStyle(
        darkNavBar_ ? platform::ui::StatusBarStyle::LightContent : platform::ui::StatusBarStyle::Default);
    if (auto* nav = navigationController())
        nav->navigationBar().setTitleColor(darkNavBar_ ? Color::white() : Color::black());
}

void BaseViewController::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
}

std::shared_ptr<ProgressHud> BaseViewController::newOverlay() {
    return platform::ui::View::make<ProgressHud>(view().bounds());
}

void BaseViewController::showMask(const std::optional<std::string>& text, bool dim) {
    // Replacing the mask without hiding it would leave the old one blocking the screen for good.
    if (hud_mask_) hideMask();
    auto mask = newOverlay();
    mask->setRemoveFromSuperViewOnHide(true);
    mask->setDimBackground(dim);
    mask->setLabelText(text.value_or(""));
    view().addSubview(mask);
    mask->show(true);
    hud_mask_ = mask;
}

void BaseViewController::hideMask() {
    if (!hud_mask_) return;
    // It stops taking touches at once and leaves its parent when its fade has ended.
    hud_mask_->hide(true);
    hud_mask_.reset();
}

void BaseViewController::showHud(const std::string& text, platform::ui::View& host) {
    if (hud_) {
        hud_->hide(false);
        hud_.reset();
    }
    auto toast = newOverlay();
    toast->setMode(HudMode::Text);
    toast->setRemoveFromSuperViewOnHide(true);
    toast->setUserInteractionEnabled(false);
    host.addSubview(toast);
    toast->setLabelText(text);
    toast->show(true);
    toast->hide(true, kToastSeconds);
    hud_ = toast;
}

void BaseViewController::logPageView(const std::string& page, bool isEnter) {
    auto& a = platform::analytics::Analytics::shared();
    if (isEnter)
        a.beginLogPageView(page);
    else
        a.endLogPageView(page);
}
