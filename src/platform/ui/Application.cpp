/*
 * Holds the process's single application object and the main screen: addresses are opened by
 * scheme, status bar changes go out through a callback, and activation changes post notifications.
 * Every orientation change passes through setStatusBarOrientation, which refits each window when
 * the interface crosses between portrait and landscape, calls onOrientationChange and posts the
 * notification. A new supported mask applies at once unless holds are counted; then it waits until
 * the last hold's deleter releases it. Screen sizes come from the device, with their sides swapped
 * while the interface is in landscape.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <glib.h>

#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

Application& Application::sharedApplication() {
    static Application app;
    return app;
}

namespace {

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || url.compare(colon, 3, "://") != 0 || url.size() <= colon + 3) return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

} // namespace

bool Application::canOpenURL(const std::string& url) const {
    const std::string scheme = schemeOf(url);
    // The scheme has been lowered already, so this comparison ignores case.
    return scheme == "http" || scheme == "https" || scheme == kStoreScheme;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    // Store addresses are recorded and logged, but urlOpener is never called for them.
    if (schemeOf(url) == kStoreScheme) {
        // No program on this desktop handles the store: the address is kept and logged only.
        g_message("store address not opened: %s", url.c_str());
    } else if (urlOpener && !urlOpener(url)) {
        return false;
    }
    opened_.push_back(url);
    return true;
}

void Application::setStatusBarStyle(StatusBarStyle s, bool) {
    statusStyle_ = s;
    if (onStatusBarChange) onStatusBarChange();
}

void Application::setStatusBarHidden(bool hidden, bool) {
    statusHidden_ = hidden;
    if (onStatusBarChange) onStatusBarChange();
}

Window* Application::keyWindow() const {
    return Window::keyWindow();
}

void Application::reset() {
    // The shell's three callbacks survive a reset; everything else, including the holds and the
    // opened addresses, goes back to launch values.
    auto opener = std::move(urlOpener);
    auto cb = std::move(onStatusBarChange);
    auto turn = std::move(onOrientationChange);
    *this = Application();
    urlOpener = std::move(opener);
    onStatusBarChange = std::move(cb);
    onOrientationChange = std::move(turn);
}

void Application::setActive(bool active) {
    // Background counts as not active, so setActive(false) from Background does nothing, while
    // setActive(true) moves it to Active.
    if ((state_ == ApplicationState::Active) == active) return;
    if (active) {
        state_ = ApplicationState::Active;
        NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification, this);
    } else {
        // Will-resign goes out before the state changes, so observers still see Active; did-become
        // goes out after the change.
        NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification, this);
        state_ = ApplicationState::Inactive;
    }
}

unsigned orientationMaskOf(InterfaceOrientation o) {
    switch (o) {
    case InterfaceOrientation::Portrait:
        return OrientationMaskPortrait;
    case InterfaceOrientation::PortraitUpsideDown:
        return OrientationMaskPortraitUpsideDown;
    case InterfaceOrientation::LandscapeLeft:
        return OrientationMaskLandscapeLeft;
    case InterfaceOrientation::LandscapeRight:
        return OrientationMaskLandscapeRight;
    }
    return 0;
}

void Application::setSupportedInterfaceOrientations(unsigned mask) {
    orientations_ = mask;
    // While a hold lives, the mask is only stored; releaseOrientation applies it later.
    if (holds_ == 0) applyMask();
}

void Application::applyMask() {
    const unsigned mask = orientations_;
    // A zero mask, or one that allows the current orientation, leaves the interface alone. A
    // landscape-only mask set while in portrait turns it to landscape right, since that side is
    // tried before left.
    if (!mask || (mask & orientationMaskOf(orientation_))) return;
    for (auto o : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight,
                   InterfaceOrientation::LandscapeLeft, InterfaceOrientation::PortraitUpsideDown})
        if (mask & orientationMaskOf(o)) return setStatusBarOrientation(o);
}

std::shared_ptr<void> Application::holdOrientation(InterfaceOrientation o) {
    ++holds_;
    // The hold turns the interface even when other holds exist, so the latest hold's orientation
    // wins.
    setStatusBarOrientation(o);
    // The int exists only to give the pointer something to own; its deleter runs once, when the
    // last copy of the hold goes, and releases the hold.
    return std::shared_ptr<void>(new int(0), [](int* p) {
        delete p;
        Application::sharedApplication().releaseOrientation();
    });
}

void Application::releaseOrientation() {
    // A reset in between (tests) has already let go of every hold.
    if (holds_ == 0) return;
    // Only the release of the last hold applies the waiting mask.
    if (--holds_ == 0) applyMask();
}

void Application::setStatusBarOrientation(InterfaceOrientation o) {
    if (o == orientation_) return;
    // Windows are refitted only when the turn crosses between portrait and landscape; portrait to
    // upside down still calls back and posts.
    const bool turned = isLandscape() != (o == InterfaceOrientation::LandscapeLeft ||
                                          o == InterfaceOrientation::LandscapeRight);
    orientation_ = o;
    if (turned)
        for (Window* w : Window::windows())
            w->fitToScreen();
    if (onOrientationChange) onOrientationChange();
    NotificationCenter::defaultCenter().post(kApplicationDidChangeStatusBarOrientationNotification, this);
}

void Application::setDeviceOrientation(int value) {
    static const InterfaceOrientation byValue[] = {
        InterfaceOrientation::Portrait, InterfaceOrientation::Portrait,
        InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeLeft,
        InterfaceOrientation::LandscapeRight};
    // Out-of-range values are ignored entirely; 0 is stored but leaves the interface as it is.
    if (value < 0 || value > 4) return;
    deviceOrientation_ = value;
    if (value > 0) setStatusBarOrientation(byValue[value]);
}

Screen& Screen::mainScreen() {
    static Screen s;
    return s;
}

double Screen::width() const {
    const auto size = platform::Device::current().screenSize();
    // In landscape the device's portrait height serves as the width.
    return Application::sharedApplication().isLandscape() ? size.height : size.width;
}
double Screen::height() const {
    const auto size = platform::Device::current().screenSize();
    return Application::sharedApplication().isLandscape() ? size.width : size.height;
}
double Screen::uprightWidth() const {
    return platform::Device::current().screenSize().width;
}
double Screen::uprightHeight() const {
    return platform::Device::current().screenSize().height;
}
double Screen::scale() const {
    return platform::Device::current().scale();
}

} // namespace platform::ui
