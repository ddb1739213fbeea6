/*
 * Registers the maker that InMobiSplashScreen uses to build its view controller. Also adds an
 * automation command that replies with the addresses the application has opened so far.
 */
#include "app/SplashScreens.h"

#include "ads/splash/InMobiSplashViewController.h"
#include "frame/InMobiSplashScreen.h"
#include "platform/automation/Automation.h"
#include "platform/ui/Application.h"

void registerSplashScreens() {
    InMobiSplashScreen::setMaker([](std::weak_ptr<InMobiSplashViewControllerDelegate> delegate) {
        // The maker must return the platform ViewController type, so the concrete InMobi
        // controller is upcast; the delegate is passed on still as a weak pointer.
        return std::static_pointer_cast<platform::ui::ViewController>(
            InMobiSplashViewController::create(std::move(delegate)));
    });
}

void registerSplashAutomation(platform::automation::Automation& automation) {
    automation.addCommand("openedURLs", [](const platform::Json&,
                                           platform::automation::AutomationServer::Reply reply) {
        reply(platform::Json{{"ok", true}, {"urls", platform::ui::Application::sharedApplication().openedURLs()}},
              nullptr);
    });
}
