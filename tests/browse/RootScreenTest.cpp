// The root screen's tabs and pages on the test clock: pages made a tenth of a second after the
// screen loads, channel pages loaded on their first visit only, the tab tap and the swipe.
#include "browse/MainViewController.h"
#include "core/AppState.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace platform::ui;

namespace {

// A channel page for these tests that counts how often its view loads, so a test can show that a
// page is loaded once and never again.
class RecordingPage : public BaseViewController {
  public:
    // The address the channel factory was given for this page, kept so a test can tell which
    // channel the page belongs to.
    std::optional<std::string> url;
    // Stays 0 until the view first loads; each later viewDidLoad adds one more.
    int loads = 0;
    void viewDidLoad() override {
        // The base class's loading runs first, so the count goes up only after the page's view is
        // fully set up.
        BaseViewController::viewDidLoad();
        ++loads;
    }
};

// A scene the search segue leads to in these tests; it keeps the handover's showKeyboard flag so a
// test can check what the root screen asked for.
class SearchScene : public BaseViewController, public HandoverReceiver<SearchHandover> {
  public:
    std::string className() const override { return "SearchScene"; }
    void receiveHandover(const SearchHandover& h) override { showKeyboard = h.showKeyboard; }
    bool showKeyboard = false;
};

class RootScreenTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        // Three channels: the first has no address and the other two have one each, so the test
        // can check which channel each factory page was made for.
        AppState::shared().setAppChannels(
            json::array({{{"title", "首页"}},
                         {{"title", "电影"}, {"url", "http://x/channel.php?cid=1"}},
                         {{"title", "电视剧"}, {"url", "http://x/channel.php?cid=2"}}}));
        // Every channel page the root screen asks for becomes a RecordingPage, kept in creation
        // order; the tests expect pages[0] and pages[1] to serve the second and third channels.
        MainViewController::setChannelPageFactory([this](const std::optional<std::string>& url) {
            auto p = ViewController::make<RecordingPage>();
            p->url = url;
            pages.push_back(p);
            return p;
        });
        // Laying out the window loads the root screen's view, and the tests time the delayed page
        // creation from that moment.
        window->setRootViewController(NavigationController::create(root));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // The factory lambda here holds this fixture's `this`, so it is replaced with one that
    // captures nothing; a screen made after teardown can then never write into a freed `pages`.
    void TearDown() override {
        window->setRootViewController(nullptr);
        AppState::shared().setAppChannels(std::nullopt);
        MainViewController::setChannelPageFactory(
            [](const std::optional<std::string>&) { return ViewController::make<BaseViewController>(); });
    }
    // Moves the test clock first and then drains the loop, so timers that are now due run before
    // the test checks anything.
    void settle(double seconds) {
        clock.advance(seconds);
        platform::MainLoop::drain();
    }
    // Acts like a user's tap: it sets the index and then fires ValueChanged itself, so the root
    // screen's target reacts.
    void tapTab(int index) {
        root->seg_control()->setSelectedSegmentIndex(index);
        root->seg_control()->sendActionsForControlEvents(ControlEvent::ValueChanged);
    }

    std::shared_ptr<MainViewController> root = ViewController::make<MainViewController>();
    // The 320-point width is the page width, so page n lies at offset n × 320 in the paging area.
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
    std::vector<std::shared_ptr<RecordingPage>> pages;
};

TEST_F(RootScreenTest, PagesAppearAfterATenthAndChannelPagesLoadOnFirstVisit) {
    EXPECT_EQ(root->seg_control()->sectionTitles(), (std::vector<std::string>{"首页", "电影", "电视剧"}));
    // A tab change before the pages exist changes nothing and does not fail.
    root->changeShowViewController();
    // No pages exist yet, so the call has nothing to move or load.
    EXPECT_TRUE(root->childViewControllers().empty());

    settle(0.1);
    ASSERT_EQ(root->childViewControllers().size(), 3u);
    // The home page is made by the root screen itself and is always the first child; the factory
    // made only the other two pages.
    EXPECT_EQ(root->childViewControllers()[0], root->homeVC());
    EXPECT_FALSE(root->homeVC()->apiUrl().has_value()); // the first channel names no address
    EXPECT_TRUE(root->homeVC()->isViewLoaded());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1]->url, "http://x/channel.php?cid=2");
    // Only the home page has loaded its view; a channel page waits until its tab is first visited.
    EXPECT_FALSE(pages[0]->isViewLoaded());
    EXPECT_EQ(root->loadedViewControlers().size(), 1u);

    // A tab tap scrolls with animation; the page is put in place when the scrolling ends.
    tapTab(2);
    // The tap alone loads nothing; the page is loaded when the scroll ends.
    EXPECT_FALSE(pages[1]->isViewLoaded());
    // Halfway through the animation the offset lies between 0 and 640, the offset of page 2 (2 ×
    // 320).
    settle(ScrollView::kScrollAnimationDuration / 2);
    const double midway = root->scrollview_main()->contentOffset().x;
    EXPECT_GT(midway, 0); // the pages slide across
    EXPECT_LT(midway, 640);
    EXPECT_FALSE(pages[1]->isViewLoaded());
    settle(1.0);
    EXPECT_EQ(root->scrollview_main()->contentOffset().x, 640);
    EXPECT_EQ(root->currentPageIndex(), 2u);
    ASSERT_TRUE(pages[1]->isViewLoaded());
    EXPECT_EQ(pages[1]->loads, 1);
    // The page sits at its own place in the content, 2 × 320 = 640, so it shows when the offset is
    // 640.
    EXPECT_EQ(pages[1]->view().frame().x(), 640);
    EXPECT_EQ(root->currentVC(), pages[1]);

    // The shown page's tab again, then back and forth: nothing loads twice.
    tapTab(2);
    settle(1.0);
    tapTab(0);
    settle(1.0);
    tapTab(2);
    settle(1.0);
    EXPECT_EQ(pages[1]->loads, 1);
    EXPECT_EQ(root->loadedViewControlers().size(), 2u);
    EXPECT_FALSE(pages[0]->isViewLoaded());
}

TEST_F(RootScreenTest, SwipeRestsOnTheNearestPageHalfRoundingUp) {
    settle(0.1);
    auto& paging = *root->scrollview_main();
    struct Case {
        double x;
        std::uint64_t page;
    };
    // With 320-point pages: 159/320 ≈ 0.497 gives page 0, 160 is exactly half and rounds up to 1,
    // 330 gives 1, 480 = 1.5 rounds up to 2, and 0 gives 0.
    for (const Case& c : {Case{159, 0}, Case{160, 1}, Case{330, 1}, Case{480, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.x);
        paging.setContentOffset({c.x, 0});
        // The delegate call stands in for the end of a real swipe.
        root->scrollViewDidEndDecelerating(paging);
        EXPECT_EQ(root->currentPageIndex(), c.page);
        // The tab row follows the page the swipe rests on.
        EXPECT_EQ(root->seg_control()->selectedSegmentIndex(), static_cast<int>(c.page));
    }
    // The swipes rested on pages 1 and 2, so both channel pages have now loaded.
    EXPECT_TRUE(pages[0]->isViewLoaded());
    EXPECT_TRUE(pages[1]->isViewLoaded());
}

TEST_F(RootScreenTest, TabRowAndPagingAreaFillTheScreenUnderTheBar) {
    // The tab row sits under the 64-point bar and is 40 high, so the paging area starts at 104 and
    // fills the 568 − 104 = 464 points left.
    EXPECT_EQ(root->seg_control()->frame(), Rect(0, 64, 320, 40));
    EXPECT_EQ(root->scrollview_main()->frame(), Rect(0, 104, 320, 464));
    EXPECT_EQ(root->viewControllerHeight(), 464.0f);
    // The content width is three pages of 320, which is 960.
    EXPECT_EQ(root->scrollview_main()->contentSize(), (Size{960, 464}));
    EXPECT_EQ(root->seg_control()->selectionIndicatorColor(), Color::rgb255(245, 13, 38));
}

} // namespace

TEST_F(RootScreenTest, NavigationButtonsLeadToTheirScenes) {
    // Both scenes and both segues are registered under MainViewController, so the bar buttons'
    // segues "toSearch" and "toLocal" lead to these test scenes.
    Storyboard::registerScene("Main", "TestSearch", [] { return ViewController::make<SearchScene>(); });
    Storyboard::registerScene("Main", "TestLocal", [] { return ViewController::make<BaseViewController>(); });
    Storyboard::registerSegue("MainViewController", "toSearch", "TestSearch", SegueKind::Push);
    Storyboard::registerSegue("MainViewController", "toLocal", "TestLocal", SegueKind::Push);
    auto* nav = root->navigationController();
    // Skips fixed spaces, which have no custom view, and returns null when no button has the given
    // tag.
    auto button = [this](int tag) {
        for (auto& item : root->navigationItem().rightBarButtonItems())
            if (!item->isFixedSpace() && item->customView()->tag() == tag)
                return std::static_pointer_cast<Button>(item->customView());
        return std::shared_ptr<Button>();
    };
    ASSERT_NE(button(1), nullptr);
    button(1)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle(1.0);
    auto* search = dynamic_cast<SearchScene*>(nav->topViewController());
    ASSERT_NE(search, nullptr);
    // The root screen's handover asks the search scene to raise the keyboard.
    EXPECT_TRUE(search->showKeyboard);
    // Popping without animation returns the stack to the root screen alone before the next button
    // is tried.
    nav->popViewControllerAnimated(false);

    button(2)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle(1.0);
    // The stack holds the root screen and the pushed local scene.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    nav->popViewControllerAnimated(false);

    // Tag 7 matches neither button, so nothing is pushed and the stack stays at the root screen
    // alone.
    auto stray = Button::buttonWithType(ButtonType::Custom);
    stray->setTag(7);
    root->navButtonEvent(*stray);
    settle(1.0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Runs without the fixture, so it makes its own clock, window and root screen and clears the
// channels itself.
TEST(RootScreenTabs, TabsWidenToTheirLongestTitleAndTheRowScrolls) {
    support::ManualClock clock;
    const std::string longTitle = "一个特别特别长的频道名称";
    AppState::shared().setAppChannels(
        json::array({{{"title", "首页"}}, {{"title", longTitle}}, {{"title", "综艺"}}}));
    auto root = ViewController::make<MainViewController>();
    auto window = View::make<Window>(Rect(0, 0, 320, 568));
    window->setRootViewController(NavigationController::create(root));
    window->layoutIfNeeded();
    auto& tabs = *root->seg_control();
    // The widest title plus 10 points of padding becomes every tab's width once it is wider than
    // an equal share, 320/3 ≈ 106.7.
    const double widest = TextMeasure::measure(longTitle, Font::boldSystemFontOfSize(14)).width;
    ASSERT_GT(widest + 10, 320.0 / 3);
    EXPECT_EQ(tabs.segmentWidth(), widest + 10);
    // Three tabs of that width are wider than the 320-point screen, so the row has to scroll.
    EXPECT_GT(tabs.contentWidth(), 320);

    AppState::shared().setAppChannels(json::array({{{"title", "首页"}}, {{"title", "电影"}}}));
    auto shortRoot = ViewController::make<MainViewController>();
    window->setRootViewController(NavigationController::create(shortRoot));
    window->layoutIfNeeded();
    // Two short titles fit, so each tab takes an equal half of 320, which is 160.
    EXPECT_EQ(shortRoot->seg_control()->segmentWidth(), 160);
    window->setRootViewController(nullptr);
    AppState::shared().setAppChannels(std::nullopt);
}
