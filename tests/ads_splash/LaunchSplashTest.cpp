// The application delegate's side of the launch splash: the launch image chosen by the device's
// key, and the InMobi placeholder whatever the splash screen answers and when.
#include "app/SplashScreens.h"
#include "frame/AppDelegate.h"
#include "frame/InMobiSplashScreen.h"
#include "platform/foundation/Device.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Each case sets the shared device's screen size, scale and system version and the application's
// orientation, then checks the key the delegate builds from them and the image name it finds for
// that key. As the cases show, the key is the height, the width, the scale, the major system
// version and p or l: {375, 667} at scale 2 on "9.3" in orientation 1 gives "667,375,2,9,p".
// Orientation 1 gives p, and orientations 3 and 4 give l.
TEST(LaunchImage, ChosenByTheDevicesKey) {
    struct Case {
        platform::Size screen;
        double scale;
        const char* version;
        int orientation;
        const char* key;
        std::optional<std::string> image;
    };
    // The two {768, 1024} cases differ only in orientation: l finds a portrait tablet image, but p
    // finds none. A nullopt image means no launch image, so launchImage() must then return null as
    // well.
    const Case cases[] = {
        {{375, 667}, 2, "9.3", 1, "667,375,2,9,p", "LaunchImage-800-667h@2x.png"},
        {{768, 1024}, 1, "8.0", 3, "1024,768,1,8,l", "LaunchImage-Portrait~ipad.png"},
        {{768, 1024}, 1, "8.0", 1, "1024,768,1,8,p", std::nullopt},
        {{414, 736}, 3, "9.0", 4, "736,414,3,9,l", std::nullopt},
        {{320, 568}, 2, "7.1", 1, "568,320,2,7,p", "LaunchImage-700-568h@2x.png"},
        {{320, 480}, 2, "9.0", 1, "480,320,2,9,p", "LaunchImage@2x.png"},
    };
    // Both are process-wide objects that every case changes in place, so the test sets some of
    // them back once the loop ends.
    auto& device = platform::Device::current();
    auto& app = Application::sharedApplication();
    for (const Case& c : cases) {
        // Tags any failure in this pass with the case's key.
        SCOPED_TRACE(c.key);
        device.setScreenSize(c.screen);
        device.setScale(c.scale);
        device.setSystemVersion(c.version);
        app.setDeviceOrientation(c.orientation);
        EXPECT_EQ(AppDelegate::launchImageKey(), c.key);
        EXPECT_EQ(AppDelegate::launchImageName(c.key), c.image);
        // The delegate is made after this case's settings are in place, so its launchImage() sees
        // this device.
        AppDelegate delegate;
        auto image = delegate.launchImage();
        // Only whether a picture came back is compared, not which one.
        EXPECT_EQ(image != nullptr, c.image.has_value());
    }
    // Leaves the shared application reset and the device a phone at scale 2 on "7.1" for the tests
    // that follow.
    app.reset();
    device.setIdiom(platform::Idiom::Phone);
    device.setScale(2);
    device.setSystemVersion("7.1");
}

// "cancelbtn" gives the cancel button and "okbtn" the other one, with the cancel button first. A
// missing, null or empty text gives no button. The cancel index is 0 when there is a cancel button
// and -1 when there is none.
TEST(AlertSplash, HasAButtonOnlyForEachTextThatIsThere) {
    using json = platform::Json;
    struct Case {
        const char* name;
        json data;
        std::vector<std::string> buttons; // titles, in order
        long cancelIndex;
    };
    const Case cases[] = {
        {"both", {{"title", "t"}, {"cancelbtn", "以后再说"}, {"okbtn", "去看看"}}, {"以后再说", "去看看"}, 0},
        {"no cancel text", {{"title", "t"}, {"okbtn", "去看看"}}, {"去看看"}, -1},
        {"no other text", {{"title", "t"}, {"cancelbtn", "以后再说"}, {"okbtn", nullptr}}, {"以后再说"}, 0},
        {"empty texts count as none",
         {{"title", "t"}, {"cancelbtn", ""}, {"okbtn", "去看看"}},
         {"去看看"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = AppDelegate::makeSplashAlert(c.data, nullptr);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "t");
        // Asserted rather than expected, so the loop below never reads past the buttons the alert
        // has.
        ASSERT_EQ(alert->numberOfButtons(), long(c.buttons.size()));
        for (size_t i = 0; i < c.buttons.size(); ++i)
            EXPECT_EQ(alert->buttonTitleAtIndex(long(i)), c.buttons[i]);
        // -1 stands for an alert without a cancel button, as in the "no cancel text" case.
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
    }
    // Without either text the alert could never be closed: no splash.
    EXPECT_EQ(AppDelegate::makeSplashAlert(platform::Json{{"title", "t"}, {"url", "http://a"}}, nullptr),
              nullptr);
}

// A splash screen that answers as the test says: at once while it is being made, or later.
class ScriptedSplash : public ViewController {
  public:
    // Only the class name is its own; each test gives it its answers through the maker that the
    // test installs with InMobiSplashScreen::setMaker.
    std::string className() const override { return "ScriptedSplash"; }
};

// Runs on a manual clock: time moves only through clock.advance, so a test can stop just short of
// kInMobiSplashAnswerSeconds and then step onto it exactly.
class InMobiPlaceholderTest : public support::ManualClockTest {
  protected:
    // The placeholder is looked for among this window's subviews, and a loaded splash is presented
    // from its root controller, so both must be in place before loadInMobiSplash runs.
    void SetUp() override {
        window = View::make<Window>();
        window->setRootViewController(ViewController::make());
        window->makeKeyAndVisible();
        delegate->setWindow(window);
    }
    // Registers the splash screens again after the test's own setMaker, then drops the root view
    // controller.
    void TearDown() override {
        registerSplashScreens();
        window->setRootViewController(nullptr);
    }
    // Checks only the window's direct subviews; null means no placeholder is on the window.
    const View* placeholder() const {
        for (const auto& v : window->subviews())
            if (v->identifier() == "inmobi-splash-placeholder") return v.get();
        return nullptr;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
    // The listener the maker was handed, kept weak: lock() succeeds only while the delegate still
    // holds it, so a test can answer late or check that it is gone.
    std::weak_ptr<InMobiSplashViewControllerDelegate> told;
    // The screen the maker made; answers pass it by reference, and presentation is compared
    // against it.
    std::shared_ptr<ScriptedSplash> splash;
};

// The maker answers "dismissed" before it returns, before loadInMobiSplash has the screen in hand;
// the placeholder must still be gone afterwards.
TEST_F(InMobiPlaceholderTest, AnAnswerWhileTheScreenIsMadeStillRemovesThePlaceholder) {
    InMobiSplashScreen::setMaker([this](std::weak_ptr<InMobiSplashViewControllerDelegate> d) {
        splash = ViewController::make<ScriptedSplash>();
        d.lock()->InMobiSplashViewControllerDidSplashAdDismiss(*splash, false); // no ad, at once
        return splash;
    });
    delegate->loadInMobiSplash();
    EXPECT_EQ(placeholder(), nullptr);
}

// With the bound at kInMobiSplashAnswerSeconds, the placeholder is still there 0.01 s short of it
// and gone once the last 0.01 s passes. A load answer that arrives after that must present
// nothing.
TEST_F(InMobiPlaceholderTest, ASplashThatNeverAnswersIsGivenUpAndItsLateAnswerIgnored) {
    InMobiSplashScreen::setMaker([this](std::weak_ptr<InMobiSplashViewControllerDelegate> d) {
        told = d;
        splash = ViewController::make<ScriptedSplash>();
        return splash;
    });
    delegate->loadInMobiSplash();
    ASSERT_NE(placeholder(), nullptr);
    clock.advance(AppDelegate::kInMobiSplashAnswerSeconds - 0.01);
    EXPECT_NE(placeholder(), nullptr);
    clock.advance(0.01);
    EXPECT_EQ(placeholder(), nullptr);

    // The listener is still alive here, so the test shows that the late answer is ignored, not
    // merely unheard.
    auto late = told.lock();
    ASSERT_NE(late, nullptr);
    late->InMobiSplashViewControllerDidSplashAdLoad(*splash, true);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
}

// A load answer presents the screen over the root. Twice the answer bound can then pass with the
// screen still shown, and only the dismiss answer removes both the screen and the placeholder.
TEST_F(InMobiPlaceholderTest, ALoadedSplashIsPresentedAndItsDismissalTakesItAndThePlaceholderAway) {
    InMobiSplashScreen::setMaker([this](std::weak_ptr<InMobiSplashViewControllerDelegate> d) {
        told = d;
        splash = ViewController::make<ScriptedSplash>();
        return splash;
    });
    delegate->loadInMobiSplash();
    told.lock()->InMobiSplashViewControllerDidSplashAdLoad(*splash, true);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), splash);
    clock.advance(AppDelegate::kInMobiSplashAnswerSeconds * 2); // shown: no longer on a time limit
    EXPECT_EQ(window->rootViewController()->presentedViewController(), splash);
    told.lock()->InMobiSplashViewControllerDidSplashAdDismiss(*splash, true);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(placeholder(), nullptr);
}

} // namespace
