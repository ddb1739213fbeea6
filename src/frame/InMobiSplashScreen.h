// How the launch reaches the InMobi splash screen, which lives above the screen base: the program
// registers a maker at start, and the launch asks it for a screen that already has its delegate
// and only then asks for an ad, so that no answer can arrive before the delegate is there.
#pragma once
#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

// Told how the splash screen fares: loaded (the screen is ready to be presented), or dismissed
// (by a tap on the ad when `byClick`; by the skip button, the end of the countdown or no ad else).
class InMobiSplashViewControllerDelegate {
  public:
    virtual ~InMobiSplashViewControllerDelegate() = default;
    virtual void InMobiSplashViewControllerDidSplashAdLoad(platform::ui::ViewController& controller,
                                                           bool loaded) = 0;
    virtual void InMobiSplashViewControllerDidSplashAdDismiss(platform::ui::ViewController& controller,
                                                              bool byClick) = 0;
};

class InMobiSplashScreen {
  public:
    using Maker = std::function<std::shared_ptr<platform::ui::ViewController>(
        std::weak_ptr<InMobiSplashViewControllerDelegate> delegate)>;

    // Registered once by the program; nothing (and so no InMobi splash) until then.
    static void setMaker(Maker maker) { maker_() = std::move(maker); }
    // A new splash screen with its delegate, already asking for its ad; nullptr without a maker.
    static std::shared_ptr<platform::ui::ViewController>
    make(std::weak_ptr<InMobiSplashViewControllerDelegate> delegate) {
        return maker_() ? maker_()(std::move(delegate)) : nullptr;
    }

  private:
    static Maker& maker_() {
        static Maker maker;
        return maker;
    }
};
