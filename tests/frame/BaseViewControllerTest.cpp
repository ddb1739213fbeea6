/*
 * Tests the shared screen base on a manual clock: the blocking mask, short text toasts, status bar
 * and title colours per appearance, the back item, and page-view logging. Each test hosts a Screen
 * inside a navigation controller that is the root of a 320 by 480 key window, laid out in SetUp so
 * views have real bounds. The inherited clock drives every fade and timer, so the tests step time
 * by exact amounts and check alpha and removal between steps. A peer class reads the toast the
 * screen last showed.
 */
#include "frame/BaseViewController.h"
#include "platform/analytics/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::widgets::ProgressHud;

class BaseViewControllerTestPeer {
  public:
    // Returns what showHud last stored in hud_; each test reads it right after a showHud call.
    static std::shared_ptr<ProgressHud> hud(const BaseViewController& screen) { return screen.hud_; }
};

namespace {

class Screen : public BaseViewController {
  public:
    // The flag picks the dark navigation bar whose colours
    // EachAppearanceSetsStatusBarAndTitleColour checks.
    explicit Screen(bool dark = false) { setDarkNavBar(dark); }
};

class BaseViewControllerTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override { window->setRootViewController(nullptr); }
    // Looks only at direct subviews, so a HUD nested deeper in the view tree is not counted.
    std::vector<std::shared_ptr<ProgressHud>> overlaysIn(View& v) {
        std::vector<std::shared_ptr<ProgressHud>> out;
        for (auto& s : v.subviews())
            if (auto h = std::dynamic_pointer_cast<ProgressHud>(s)) out.push_back(h);
        return out;
    }
    // Members are built in declaration order, so screen must come before nav, which is built
    // around it.
    std::shared_ptr<Screen> screen = ViewController::make<Screen>();
    std::shared_ptr<NavigationController> nav = NavigationController::create(screen);
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 480));
};

TEST_F(BaseViewControllerTest, MaskCoversTheScreenAndASecondOneReplacesTheFirst) {
    screen->showMask(std::nullopt, false);
    auto first = screen->hud_mask();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame(), screen->view().bounds());
    EXPECT_EQ(first->labelText(), "");
    EXPECT_FALSE(first->dimBackground());
    // Converting to nullptr gives window coordinates, which hitTest on the window expects.
    Point middle = screen->view().convertPoint({160, 300}, nullptr);
    EXPECT_EQ(window->hitTest(middle), first); // touches stop at the mask

    screen->showMask("加载中", true);
    auto second = screen->hud_mask();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->labelText(), "加载中");
    EXPECT_TRUE(second->dimBackground());
    EXPECT_TRUE(window->hitTest(middle)->isDescendantOf(second.get()));
    // The small margin past kFadeDuration makes sure the replaced mask's fade has finished before
    // the count.
    clock.advance(ProgressHud::kFadeDuration + 0.01);
    EXPECT_EQ(overlaysIn(screen->view()),
              std::vector<std::shared_ptr<ProgressHud>>{second}); // the first does not stay behind

    // Hiding lets touches through at once and fades the mask out before it leaves.
    screen->hideMask();
    EXPECT_EQ(screen->hud_mask(), nullptr);
    EXPECT_FALSE(window->hitTest(middle)->isDescendantOf(second.get()));
    // Halfway through the fade the alpha is 0.5, so the fade is linear, yet the mask is still
    // attached.
    clock.advance(ProgressHud::kFadeDuration / 2);
    EXPECT_NEAR(second->presentationAlpha(), 0.5, 1e-6);
    EXPECT_EQ(second->superview(), &screen->view());
    clock.advance(ProgressHud::kFadeDuration / 2 + 0.01);
    EXPECT_TRUE(overlaysIn(screen->view()).empty());
    screen->hideMask(); // nothing to hide: no effect
}

TEST_F(BaseViewControllerTest, ToastsReplaceEachOtherAndLetTouchesThrough) {
    View& host = screen->view();
    screen->showHud("first", host);
    auto first = BaseViewControllerTestPeer::hud(*screen);
    // 1.5 s of the first toast's time has passed, so the second is shown while the first is still
    // fully visible.
    clock.advance(1.5);
    screen->showHud("second", host);
    auto second = BaseViewControllerTestPeer::hud(*screen);
    EXPECT_EQ(first->superview(), nullptr); // the first disappears at once
    EXPECT_EQ(overlaysIn(host), std::vector<std::shared_ptr<ProgressHud>>{second});
    EXPECT_EQ(second->label().text(), "second");
    EXPECT_TRUE(second->spinner().hidden());
    Point middle = host.convertPoint({160, 300}, nullptr);
    // The toast takes no touches: the hit lands on the host itself.
    EXPECT_EQ(window->hitTest(middle).get(), &host);

    // The toast stays fully opaque for 2 s: at 1.99 s the alpha is still 1, and 0.01 s plus one
    // fade later it is gone.
    clock.advance(1.99);
    EXPECT_EQ(second->alpha(), 1);
    clock.advance(0.01 + ProgressHud::kFadeDuration);
    EXPECT_EQ(second->superview(), nullptr);
}

TEST_F(BaseViewControllerTest, EachAppearanceSetsStatusBarAndTitleColour) {
    auto dark = ViewController::make<Screen>(true);
    auto& app = Application::sharedApplication();
    nav->pushViewController(dark, false);
    EXPECT_EQ(app.statusBarStyle(), StatusBarStyle::LightContent);
    EXPECT_EQ(nav->navigationBar().titleColor(), Color::white());
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(app.statusBarStyle(), StatusBarStyle::Default);
    EXPECT_EQ(nav->navigationBar().titleColor(), Color::black());
}

TEST_F(BaseViewControllerTest, BackItemIsTheUntitledArrowWithItsLeftCap) {
    auto back = screen->navigationItem().backBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "");
    ASSERT_TRUE(back->image());
    EXPECT_TRUE(back->image()->isResizable());
    EXPECT_EQ(back->image()->capInsets(), (EdgeInsets{0, 20, 0, 0}));
}

TEST_F(BaseViewControllerTest, PageViewsGoToAnalytics) {
    auto& a = platform::analytics::Analytics::shared();
    // Removing the log first means the two lines read below are this test's begin and end entries.
    std::remove(a.logPath().c_str());
    screen->logPageView("Collection", true);
    // Three seconds on the manual clock is what makes the logged duration exactly 3.
    clock.advance(3);
    screen->logPageView("Collection", false);
    std::ifstream in(a.logPath());
    std::string begin, end;
    std::getline(in, begin);
    std::getline(in, end);
    EXPECT_NE(begin.find("\"page_begin\""), std::string::npos);
    EXPECT_NE(end.find("\"Collection\""), std::string::npos);
    EXPECT_NE(end.find("\"duration\":3"), std::string::npos);
}

} // namespace
