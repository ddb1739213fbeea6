// Screens: appearance order in a navigation stack, modal presentation, storyboard segues with
// their preparation, alerts and action sheets.
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include "support/ManualClock.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace platform::ui;

namespace {

std::vector<std::string> journal;

struct TitleHandover {
    std::string vid;
};
struct OtherHandover {
    int n = 0;
};

class Scene : public ViewController, public HandoverReceiver<TitleHandover> {
  public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return "TestScreen"; }
    void viewDidLoad() override { journal.push_back(name_ + ".load"); }
    void viewWillAppear(bool) override { journal.push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { journal.push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override {
        journal.push_back(name_ + ".willDisappear" + (isMovingFromParentViewController() ? "(leaving)" : ""));
    }
    void viewDidDisappear(bool) override { journal.push_back(name_ + ".didDisappear"); }
    void prepareForSegue(StoryboardSegue& s) override { prepared = s.identifier(); }
    void receiveHandover(const TitleHandover& h) override {
        vid = h.vid;
        loadedWhenHandedOver = isViewLoaded();
    }
    bool loadedWhenHandedOver = true;
    std::string prepared, vid;

  private:
    std::string name_;
};

// A screen that allows only landscape, as the player does: the program allows landscape only while
// it is up.
struct LandscapeScene : Scene {
    LandscapeScene() : Scene("player") {}
    unsigned supportedInterfaceOrientations() const override { return OrientationMaskLandscapeRight; }
    InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return InterfaceOrientation::LandscapeRight;
    }
    void viewDidLoad() override {
        Scene::viewDidLoad();
        Application::sharedApplication().setSupportedInterfaceOrientations(OrientationMaskLandscapeRight);
    }
    void close(bool animated) {
        Application::sharedApplication().setSupportedInterfaceOrientations(OrientationMaskPortrait);
        dismissViewControllerAnimated(animated);
    }
};

class Controllers : public support::ManualClockTest {
  protected:
    void SetUp() override {
        journal.clear();
        window = View::make<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override { journal.clear(); }
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(Controllers, PushAndPopRunTheAppearanceCallsInOrder) {
    auto home = ViewController::make<Scene>("home");
    auto nav = NavigationController::create(home);
    window->setRootViewController(nav);
    EXPECT_EQ(journal, (std::vector<std::string>{"home.load", "home.willAppear", "home.didAppear"}));
    journal.clear();

    auto detail = ViewController::make<Scene>("detail");
    detail->setTitle("详情");
    nav->pushViewController(detail, true);
    // The new screen slides in from the right over the old one; the "did" calls wait for the end.
    EXPECT_EQ(journal, (std::vector<std::string>{"detail.load", "home.willDisappear", "detail.willAppear"}));
    clock.advance(SlideTransition::kDuration / 2);
    double x = detail->view().presentationFrame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 320 / 2.0); // eases out: past half way at half time
    EXPECT_LT(home->view().presentationFrame().x(), 0);
    EXPECT_TRUE(home->view().window());
    clock.advance(SlideTransition::kDuration / 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"detail.load", "home.willDisappear", "detail.willAppear",
                                                 "home.didDisappear", "detail.didAppear"}));
    EXPECT_EQ(detail->view().frame().x(), 0);
    EXPECT_EQ(detail->navigationController(), nav.get());
    EXPECT_EQ(nav->navigationBar().titleLabel().text(), "详情");
    ASSERT_FALSE(nav->navigationBar().backButton()->hidden());
    EXPECT_TRUE(detail->view().window());
    EXPECT_FALSE(home->view().window());
    journal.clear();

    // The bar's back button pops; the leaving screen knows it is leaving.
    tapView(*nav->navigationBar().backButton());
    EXPECT_EQ(journal, (std::vector<std::string>{"detail.willDisappear(leaving)", "home.willAppear"}));
    clock.advance(SlideTransition::kDuration / 2);
    EXPECT_GT(detail->view().presentationFrame().x(), 0); // the leaving screen slides out to the right, above
    auto& layers = nav->view().subviews();
    auto indexOf = [&](View& v) {
        return std::find(layers.begin(), layers.end(), v.shared_from_this()) - layers.begin();
    };
    EXPECT_GT(indexOf(detail->view()), indexOf(home->view()));
    clock.advance(SlideTransition::kDuration / 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"detail.willDisappear(leaving)", "home.willAppear",
                                                 "detail.didDisappear", "home.didAppear"}));
    EXPECT_FALSE(detail->view().window());
    EXPECT_EQ(home->view().frame().x(), 0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(detail->navigationController(), nullptr);
    EXPECT_TRUE(nav->navigationBar().backButton()->hidden());
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr); // the root stays
}

// Screens between the top and the target leave without appearance calls of their own.
TEST_F(Controllers, PopToRootSkipsTheMiddleScreens) {
    auto home = ViewController::make<Scene>("home");
    auto nav = NavigationController::create(home);
    window->setRootViewController(nav);
    auto middle = ViewController::make<Scene>("middle");
    auto top = ViewController::make<Scene>("top");
    nav->pushViewController(middle, false);
    nav->pushViewController(top, false);
    journal.clear();
    auto popped = nav->popToRootViewControllerAnimated(true);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{middle, top}));
    // Another change while the slide runs finishes the slide first.
    nav->pushViewController(middle, false);
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"top.willDisappear(leaving)", "home.willAppear",
                                                 "top.didDisappear", "home.didAppear", "home.willDisappear",
                                                 "middle.willAppear", "home.didDisappear", "middle.didAppear",
                                                 "middle.willDisappear(leaving)", "home.willAppear",
                                                 "middle.didDisappear", "home.didAppear"}));
    journal.resize(4);
    EXPECT_EQ(journal, (std::vector<std::string>{"top.willDisappear(leaving)", "home.willAppear",
                                                 "top.didDisappear", "home.didAppear"}));
    EXPECT_EQ(nav->topViewController(), home.get());
    EXPECT_TRUE(home->view().window());

    // Replacing the whole stack shows the new top only.
    journal.clear();
    auto a = ViewController::make<Scene>("a"), b = ViewController::make<Scene>("b");
    nav->setViewControllers({a, b}, false);
    EXPECT_EQ(journal, (std::vector<std::string>{"b.load", "home.willDisappear(leaving)", "b.willAppear",
                                                 "home.didDisappear", "b.didAppear"}));
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_EQ(a->navigationController(), nav.get());
}

// The screen below decides how the back button looks: a picture without a title, or an arrow
// with its own title.
TEST_F(Controllers, BackButtonTakesThePreviousScreensBackItem) {
    auto home = ViewController::make<Scene>("home");
    home->setTitle("首页");
    auto nav = NavigationController::create(home);
    window->setRootViewController(nav);
    nav->pushViewController(ViewController::make<Scene>("a"), false);
    auto back = nav->navigationBar().backButton();
    EXPECT_EQ(back->currentTitle(), "< 首页");
    EXPECT_EQ(back->currentBackgroundImage(), nullptr);

    auto arrow = Image::blank({30, 30}, 2)->resizableImageWithCapInsets({0, 20, 0, 0});
    nav->popViewControllerAnimated(false);
    home->navigationItem().setBackBarButtonItem(BarButtonItem::withImage(arrow, BarButtonItemStyle::Plain));
    nav->pushViewController(ViewController::make<Scene>("b"), false);
    EXPECT_EQ(back->currentTitle(), "");
    EXPECT_EQ(back->currentBackgroundImage(), arrow);
    // A screen's own left item replaces the back button.
    nav->topViewController()->navigationItem().setLeftBarButtonItem(
        BarButtonItem::withTitle("关闭", BarButtonItemStyle::Plain));
    EXPECT_TRUE(back->hidden());
}

TEST_F(Controllers, ModalPresentAndDismiss) {
    auto home = ViewController::make<Scene>("home");
    window->setRootViewController(NavigationController::create(home));
    journal.clear();
    auto player = ViewController::make<Scene>("player");
    bool presented = false;
    home->presentViewController(player, true, [&] { presented = true; });
    // It slides up from the bottom; the completion and the "did" calls wait for the end.
    EXPECT_FALSE(presented);
    EXPECT_EQ(journal, (std::vector<std::string>{"player.load", "player.willAppear", "home.willDisappear"}));
    clock.advance(SlideTransition::kDuration / 2);
    EXPECT_GT(player->view().presentationFrame().y(), 0);
    EXPECT_LT(player->view().presentationFrame().y(), window->bounds().height() / 2);
    clock.advance(SlideTransition::kDuration / 2);
    EXPECT_TRUE(presented);
    EXPECT_EQ(player->view().frame(), window->bounds());
    EXPECT_EQ(journal, (std::vector<std::string>{"player.load", "player.willAppear", "home.willDisappear",
                                                 "home.didDisappear", "player.didAppear"}));
    EXPECT_EQ(player->presentingViewController(), window->rootViewController().get());
    EXPECT_EQ(window->hitTest({100, 100})->viewController(), player.get());
    journal.clear();

    bool dismissed = false;
    player->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    EXPECT_EQ(journal, (std::vector<std::string>{"player.willDisappear", "home.willAppear"}));
    EXPECT_EQ(player->presentingViewController(), window->rootViewController().get());
    clock.advance(SlideTransition::kDuration / 2);
    EXPECT_GT(player->view().presentationFrame().y(), window->bounds().height() / 2);
    clock.advance(SlideTransition::kDuration / 2);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(journal, (std::vector<std::string>{"player.willDisappear", "home.willAppear",
                                                 "player.didDisappear", "home.didAppear"}));
    EXPECT_FALSE(player->view().window());
    EXPECT_EQ(player->presentingViewController(), nullptr);
}

TEST_F(Controllers, SeguesMakeTheSceneAndPrepareIt) {
    Storyboard::registerScene("Main", "DetailViewController",
                              [] { return ViewController::make<Scene>("detail"); });
    Storyboard::registerScene("Main", "WebViewController", [] { return ViewController::make<Scene>("web"); });
    Storyboard::registerSegue("TestScreen", "toDetail", "DetailViewController", SegueKind::Push);
    Storyboard::registerSegue("TestScreen", "toWeb", "WebViewController", SegueKind::Modal);
    auto home = ViewController::make<Scene>("home");
    auto nav = NavigationController::create(home);
    window->setRootViewController(nav);

    home->performSegueWithIdentifier("toDetail", TitleHandover{"1234"});
    EXPECT_EQ(home->prepared, "toDetail");
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto* detail = dynamic_cast<Scene*>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->vid, "1234");
    EXPECT_FALSE(detail->loadedWhenHandedOver);
    EXPECT_NE(detail->storyboard(), nullptr);

    detail->performSegueWithIdentifier("toWeb");
    EXPECT_NE(nav->presentedViewController(), nullptr);

    // An unknown segue does nothing.
    home->prepared.clear();
    home->performSegueWithIdentifier("toNowhere", TitleHandover{});
    EXPECT_TRUE(home->prepared.empty());
}

// A segue that carries something its destination does not take is a bug, and says so.
TEST_F(Controllers, AHandOverTheDestinationDoesNotTakeStopsTheProgram) {
    Storyboard::registerScene("Main", "DetailViewController",
                              [] { return ViewController::make<Scene>("detail"); });
    Storyboard::registerSegue("TestScreen", "toDetail", "DetailViewController", SegueKind::Push);
    auto home = ViewController::make<Scene>("home");
    window->setRootViewController(NavigationController::create(home));
    EXPECT_DEATH(home->performSegueWithIdentifier("toDetail", OtherHandover{7}),
                 "segue \"toDetail\" from TestScreen: the destination TestScreen takes no");
}

TEST_F(Controllers, ChildScreensAppearWithTheirParent) {
    auto root = ViewController::make<Scene>("root");
    auto page = ViewController::make<Scene>("page");
    auto later = ViewController::make<Scene>("later");
    root->addChildViewController(page);
    root->addChildViewController(later);
    root->view().addSubview(page->viewPtr());
    window->setRootViewController(root);
    EXPECT_EQ(journal, (std::vector<std::string>{"root.load", "page.load", "root.willAppear",
                                                 "page.willAppear", "root.didAppear", "page.didAppear"}));
    journal.clear();
    // A page whose view is added on its first visit appears then.
    root->view().addSubview(later->viewPtr());
    EXPECT_EQ(journal, (std::vector<std::string>{"later.load", "later.willAppear", "later.didAppear"}));
}

namespace {
struct Recorder : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::pair<std::string, long>> calls;
    void alertViewClickedButtonAtIndex(AlertView& a, long i) override {
        calls.push_back({"click" + std::to_string(a.tag()), i});
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long i) override {
        calls.push_back({"dismissed", i});
    }
    void actionSheetClickedButtonAtIndex(ActionSheet&, long i) override { calls.push_back({"sheet", i}); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, long i) override {
        calls.push_back({"sheetDismissed", i});
    }
};
} // namespace

TEST_F(Controllers, AlertReportsTheTappedButtonIndex) {
    Recorder rec;
    auto alert =
        AlertView::create("提示", "加载失败,请稍候再试.", &rec, std::string("取消"), {"重试", "反馈"});
    alert->setTag(7);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "反馈");
    alert->show();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_TRUE(alert->window());
    window->layoutIfNeeded();
    tapView(*alert->buttonAtIndex(1));
    EXPECT_EQ(rec.calls, (std::vector<std::pair<std::string, long>>{{"click7", 1}, {"dismissed", 1}}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_FALSE(alert->window());
}

TEST_F(Controllers, ActionSheetPutsDestructiveFirstAndCancelLast) {
    Recorder rec;
    auto sheet = ActionSheet::create("", &rec, std::string("取消"), std::string("删除"), {"编辑"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "编辑");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    auto host = View::make<View>();
    host->setFrame(window->bounds());
    window->addSubview(host);
    sheet->showInView(*host);
    clock.advance(ActionSheet::kSlideDuration);
    tapView(*sheet->buttonAtIndex(0));
    EXPECT_EQ(rec.calls, (std::vector<std::pair<std::string, long>>{{"sheet", 0}, {"sheetDismissed", 0}}));
    EXPECT_FALSE(sheet->isVisible());
}

// The panel rises over a backdrop that darkens with it, and goes back down the same way; touches
// already see where it ends. A tap on the backdrop is the cancel button, told to the delegate as
// the panel starts down; the sheet leaves the view once the panel is gone.
TEST_F(Controllers, ActionSheetSlidesUpOverADimmingBackdropAndDownWhenItCloses) {
    Recorder rec;
    auto sheet =
        ActionSheet::create("请选择操作", &rec, std::string("取消"), std::nullopt, {"播放", "暂停下载"});
    auto host = View::make<View>();
    host->setFrame(window->bounds());
    window->addSubview(host);
    sheet->showInView(*host);
    auto panel = sheet->panel();
    const double bottom = host->bounds().height(), height = panel->frame().height();
    const double rest = bottom - height;
    EXPECT_EQ(panel->frame().y(), rest);
    EXPECT_EQ(panel->presentationFrame().y(), bottom);
    EXPECT_EQ(sheet->presentationBackgroundColor().a, 0);
    clock.advance(ActionSheet::kSlideDuration / 2);
    EXPECT_NEAR(panel->presentationFrame().y(), rest + height / 2, 1e-6);
    EXPECT_NEAR(sheet->presentationBackgroundColor().a, 0.2, 1e-6);
    clock.advance(ActionSheet::kSlideDuration / 2);
    EXPECT_EQ(panel->presentationFrame().y(), rest);
    EXPECT_NEAR(sheet->presentationBackgroundColor().a, 0.4, 1e-6);

    window->touchDown({160, 40});
    window->touchUp({160, 40});
    EXPECT_EQ(rec.calls, (std::vector<std::pair<std::string, long>>{{"sheet", 2}, {"sheetDismissed", 2}}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->superview(), host.get());
    EXPECT_EQ(window->hitTest({160, 40}), host); // what it uncovers takes touches at once
    clock.advance(ActionSheet::kSlideDuration / 2);
    EXPECT_NEAR(panel->presentationFrame().y(), rest + height / 2, 1e-6);
    EXPECT_NEAR(sheet->presentationBackgroundColor().a, 0.2, 1e-6);
    EXPECT_EQ(sheet->superview(), host.get());
    clock.advance(ActionSheet::kSlideDuration / 2 + 0.01);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(rec.calls.size(), 2u);
}

TEST_F(Controllers, ActionSheetEntryAddedAfterCancelCanBeDestructiveAndCancelStaysAtTheBottom) {
    Recorder rec;
    auto sheet =
        ActionSheet::create("请选择操作", &rec, std::string("取消"), std::nullopt, {"播放", "继续下载"});
    const long added = sheet->addButtonWithTitle("移至已完成");
    sheet->setDestructiveButtonIndex(added);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    auto host = View::make<View>();
    host->setFrame(window->bounds());
    window->addSubview(host);
    sheet->showInView(*host);
    EXPECT_EQ(sheet->buttonAtIndex(added)->currentTitleColor(), Color::rgba(1, 0.23, 0.19));
    EXPECT_GT(sheet->buttonAtIndex(2)->frame().y(), sheet->buttonAtIndex(added)->frame().y());
    tapView(*sheet->buttonAtIndex(added));
    EXPECT_EQ(rec.calls, (std::vector<std::pair<std::string, long>>{{"sheet", 3}, {"sheetDismissed", 3}}));
}

TEST(ApplicationTest, OpensWebAddressesAndRecordsStoreAddressesUnopened) {
    auto& app = Application::sharedApplication();
    app.reset();
    std::vector<std::string> handed;
    app.urlOpener = [&](const std::string& url) {
        handed.push_back(url);
        return true;
    };
    for (const char* ok : {"http://example.com/a", "HTTPS://example.com", "itms-apps://store/x?id=1"})
        EXPECT_TRUE(app.openURL(ok)) << ok;
    for (const char* no : {"itms-apps:", "file:///etc/passwd", "javascript:alert(1)", "http:", "example.com"})
        EXPECT_FALSE(app.canOpenURL(no)) << no;
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"http://example.com/a", "HTTPS://example.com",
                                                           "itms-apps://store/x?id=1"}));
    // Nothing on this desktop handles the store: it never reaches the opener.
    EXPECT_EQ(handed, (std::vector<std::string>{"http://example.com/a", "HTTPS://example.com"}));
    app.urlOpener = nullptr;
    app.setApplicationIconBadgeNumber(-3);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    app.reset();
}

// A screen that allows only landscape turns the interface while it loads, as the player does; the
// screens under it and the window follow, and allowing portrait again turns everything back.
TEST_F(Controllers, ALandscapeOnlyScreenTurnsTheInterfaceWithItsSlidesAndNoScreenIsShownTurned) {
    const struct {
        platform::Idiom idiom;
        Size portrait, landscape;
    } devices[] = {{platform::Idiom::Phone, {320, 568}, {568, 320}}, {platform::Idiom::Pad, {768, 1024}, {1024, 768}}};
    auto& app = Application::sharedApplication();
    for (const auto& d : devices) {
        SCOPED_TRACE(d.portrait.width);
        app.reset();
        platform::Device::current().setIdiom(d.idiom);
        auto win = View::make<Window>();
        win->makeKeyAndVisible();
        auto small = View::make<Window>(Rect(10, 10, 100, 50)); // not a full-screen window: stays
        auto home = ViewController::make<Scene>("home");
        win->setRootViewController(NavigationController::create(home));
        View& below = win->rootViewController()->view();
        const Rect portrait(0, 0, d.portrait.width, d.portrait.height);
        const Rect landscape(0, 0, d.landscape.width, d.landscape.height);
        EXPECT_EQ(win->frame(), portrait);
        int turns = 0;
        auto sub = platform::NotificationCenter::defaultCenter().observe(
            kApplicationDidChangeStatusBarOrientationNotification, nullptr, [&](auto&) { ++turns; });
        auto player = ViewController::make<LandscapeScene>();
        // What is on the screen at a moment: the interface turned, and the screen below hidden
        // in its own shape (never drawn or laid out turned) while the player is laid out turned.
        auto playerShownAlone = [&](const char* when) {
            SCOPED_TRACE(when);
            win->layoutIfNeeded();
            EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::LandscapeRight);
            EXPECT_EQ(win->frame(), landscape);
            // Laid out in the landscape shape, wherever the slide has it.
            EXPECT_EQ(player->view().frame().size, win->bounds().size);
            EXPECT_TRUE(below.hidden());
            EXPECT_EQ(below.frame(), portrait);
            EXPECT_EQ(home->view().frame().size, d.portrait);
        };

        // Opening: the interface turns as the player arrives, and the portrait screen leaves first.
        home->presentViewController(player, true);
        playerShownAlone("as the slide up starts");
        clock.advance(SlideTransition::kDuration / 2);
        playerShownAlone("half way up");
        EXPECT_GT(player->view().presentationFrame().y(), 0);
        clock.advance(SlideTransition::kDuration / 2);
        playerShownAlone("up");
        EXPECT_EQ(small->frame(), Rect(10, 10, 100, 50));
        EXPECT_EQ(win->hitTest({d.landscape.width - 1, d.landscape.height - 1})->viewController(), player.get());
        EXPECT_EQ(turns, 1);

        // Closing: the program lets go of landscape, then the player slides down still turned; the
        // interface turns back at the end, and the screen below comes back in its own shape.
        app.setSupportedInterfaceOrientations(OrientationMaskPortrait);
        playerShownAlone("portrait allowed again");
        player->dismissViewControllerAnimated(true);
        clock.advance(SlideTransition::kDuration / 2);
        playerShownAlone("half way down");
        EXPECT_GT(player->view().presentationFrame().y(), 0);
        clock.advance(SlideTransition::kDuration / 2);
        win->layoutIfNeeded();
        EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::Portrait);
        EXPECT_EQ(win->frame(), portrait);
        EXPECT_FALSE(below.hidden());
        EXPECT_EQ(below.frame(), win->bounds());
        EXPECT_FALSE(player->view().window());
        EXPECT_EQ(player->view().frame().size, landscape.size);
        EXPECT_EQ(turns, 2);

        // Dismissed without a slide, the same: turned back, the screen below shown upright.
        home->presentViewController(player, false);
        playerShownAlone("presented at once");
        player->dismissViewControllerAnimated(false);
        EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::Portrait);
        EXPECT_FALSE(below.hidden());
        EXPECT_EQ(below.frame(), portrait);
        EXPECT_EQ(turns, 4);
        win->setRootViewController(nullptr);
    }
    platform::Device::current().setIdiom(platform::Idiom::Phone);
    app.reset();
}

// A screen pushed while the player holds the interface turned (a title opened from a notification)
// is built, and appears, in the upright screen it is shown in, once the player has gone.
TEST_F(Controllers, AScreenPushedUnderALandscapeOnlyScreenIsBuiltAndAppearsUpright) {
    struct Measuring : Scene {
        Measuring() : Scene("detail") {}
        void viewDidLoad() override {
            Scene::viewDidLoad();
            builtFor = Screen::mainScreen().width();
        }
        void viewWillAppear(bool animated) override {
            Scene::viewWillAppear(animated);
            appearingIn = {Screen::mainScreen().width(), view().frame().width()};
        }
        double builtFor = 0;
        std::pair<double, double> appearingIn; // the screen's width, the view's width
    };
    auto& app = Application::sharedApplication();
    app.reset();
    auto home = ViewController::make<Scene>("home");
    auto nav = NavigationController::create(home);
    window->setRootViewController(nav);
    const Rect upright = window->bounds();
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "with slides" : "at once");
        auto player = ViewController::make<LandscapeScene>();
        home->presentViewController(player, animated);
        clock.advance(SlideTransition::kDuration);
        ASSERT_TRUE(app.isLandscape());
        auto detail = ViewController::make<Measuring>();
        nav->pushViewController(detail, true);
        clock.advance(SlideTransition::kDuration);
        window->layoutIfNeeded();
        journal.clear();
        player->close(animated);
        clock.advance(SlideTransition::kDuration);
        EXPECT_FALSE(app.isLandscape());
        EXPECT_EQ(detail->builtFor, upright.width());
        EXPECT_EQ(detail->appearingIn, std::make_pair(upright.width(), upright.width()));
        EXPECT_EQ(journal,
                  (std::vector<std::string>{"player.willDisappear", "detail.load", "detail.willAppear",
                                            "player.didDisappear", "detail.didAppear"}));
        window->layoutIfNeeded();
        EXPECT_EQ(detail->view().window(), window.get());
        EXPECT_EQ(detail->view().frame(), upright);
        EXPECT_EQ(window->hitTest({upright.midX(), upright.midY()})->viewController(), detail.get());

        // Pushed and taken off again under the player: the screen below comes back in its place.
        player = ViewController::make<LandscapeScene>();
        home->presentViewController(player, animated);
        clock.advance(SlideTransition::kDuration);
        nav->popViewControllerAnimated(true);
        clock.advance(SlideTransition::kDuration);
        player->close(animated);
        clock.advance(SlideTransition::kDuration);
        window->layoutIfNeeded();
        EXPECT_EQ(nav->topViewController(), home.get());
        EXPECT_FALSE(detail->view().window());
        EXPECT_TRUE(home->isVisible());
        EXPECT_EQ(home->view().frame(), upright);
        EXPECT_EQ(window->hitTest({upright.midX(), upright.midY()})->viewController(), home.get());
    }
    window->setRootViewController(nullptr);
    app.reset();
}

TEST(ApplicationTest, ActivationChangesPostOnce) {
    auto& app = Application::sharedApplication();
    app.reset();
    std::vector<std::string> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto a = center.observe(kApplicationDidBecomeActiveNotification, nullptr, [&](auto& n) {
        seen.push_back(std::string("active:") + (n.sender == &app ? "app" : "?"));
    });
    auto b = center.observe(kApplicationWillResignActiveNotification, nullptr, [&](auto&) {
        // Told before the state changes.
        seen.push_back(app.applicationState() == ApplicationState::Active ? "resign:still active" : "resign");
    });
    app.setActive(true); // already active: nothing
    app.setActive(false);
    app.setActive(false);
    EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
    app.setActive(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"resign:still active", "active:app"}));
    app.reset();
}

// Right items run from the bar's right edge inward; a fixed space is the whole gap between its
// neighbours.
TEST_F(Controllers, BarItemsWithFixedSpaces) {
    auto home = ViewController::make<Scene>("home");
    auto nav = NavigationController::create(home);
    window->setRootViewController(nav);
    auto button = [] {
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setFrame(Rect(0, 0, 22, 22));
        return b;
    };
    auto settings = button(), search = button();
    home->navigationItem().setRightBarButtonItems({BarButtonItem::withCustomView(settings),
                                                   BarButtonItem::fixedSpace(20),
                                                   BarButtonItem::withCustomView(search)});
    auto& bar = nav->navigationBar();
    bar.layoutIfNeeded();
    EXPECT_EQ(settings->frame().maxX(), bar.bounds().width() - NavigationBar::kItemMargin);
    EXPECT_EQ(settings->frame().minX() - search->frame().maxX(), 20);
    EXPECT_EQ(settings->frame().midY(), NavigationBar::kHeight / 2);
    int taps = 0;
    search->addTarget(
        nullptr, [&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    tapView(*search);
    EXPECT_EQ(taps, 1);
}

// A window dropped while it still holds its screens (closing the program, a test's end) takes a
// navigation stack with a pushed screen and a presented one down with it, whichever is let go of
// last, also in the middle of a push and a presentation: their slides end with them.
TEST(ControllerTeardown, WindowWithANavigationStackCanBeDropped) {
    support::ManualClock clock;
    const std::pair<bool, bool> cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (auto [windowLast, sliding] : cases) {
        SCOPED_TRACE(std::string(windowLast ? "window last" : "stack last") + (sliding ? ", sliding" : ""));
        auto window = View::make<Window>();
        // As in the desktop shell: a change asks for a redraw, which lays the window out.
        window->setNeedsRedrawCallback([w = window.get()] {
            w->layoutIfNeeded();
            w->clearNeedsRedraw();
        });
        window->makeKeyAndVisible();
        auto nav = NavigationController::create(ViewController::make<Scene>("home"));
        window->setRootViewController(nav);
        auto detail = ViewController::make<Scene>("detail");
        nav->pushViewController(detail, sliding);
        detail->presentViewController(ViewController::make<Scene>("sheet"), sliding);
        window->layoutIfNeeded();
        if (sliding) clock.advance(SlideTransition::kDuration / 2);
        std::weak_ptr<NavigationController> weakNav = nav;
        std::weak_ptr<Window> weakWindow = window;
        detail.reset();
        if (windowLast) {
            nav.reset();
            window.reset();
        } else {
            window.reset();
            nav.reset();
        }
        EXPECT_TRUE(weakNav.expired());
        EXPECT_TRUE(weakWindow.expired());
        clock.advance(1);
        EXPECT_EQ(platform::TimerQueue::instance().size(), 0u);
        journal.clear();
    }
}

namespace {

// Screens and views belong to the main thread: touching them from another one is a bug that
// stops the program at once, instead of a race that shows much later.
TEST(MainThreadChecks, ScreenAndViewEntryPointsStopOtherThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto window = View::make<Window>(Rect(0, 0, 320, 568));
    auto table = View::make<TableView>();
    auto screen = ViewController::make<ViewController>();
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"addSubview", [&] { window->addSubview(View::make(Rect(0, 0, 1, 1))); }},
        {"setRootViewController", [&] { window->setRootViewController(screen); }},
        {"reloadData", [&] { table->reloadData(); }},
        {"performSegue", [&] { screen->performSegueWithIdentifier("toNowhere"); }},
        // Its end reads the table of animations, which only the main thread keeps.
        {"~View", [&] { View::make(Rect(0, 0, 1, 1)).reset(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_DEATH(std::thread(call).join(), "called off the main thread");
        call(); // the same on the main thread is fine
    }
}

} // namespace
