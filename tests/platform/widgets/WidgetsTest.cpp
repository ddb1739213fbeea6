#include "platform/foundation/UserDefaults.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"
#include "platform/widgets/CircularProgressView.h"
#include "platform/widgets/NavBarOverlay.h"
#include "platform/widgets/ProgressHud.h"
#include "platform/widgets/RefreshHeader.h"
#include "platform/widgets/SegmentedControl.h"
#include "support/ManualClock.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;
using namespace platform::widgets;

namespace {

class HudTest : public support::ManualClockTest {
  protected:
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 480));
};

TEST_F(HudTest, HidesAfterDelayAndRemovesItself) {
    auto hud = View::make<ProgressHud>(window->bounds());
    hud->setMode(HudMode::Text);
    hud->setRemoveFromSuperViewOnHide(true);
    window->addSubview(hud);
    hud->setLabelText("网络不给力");
    hud->show(true);
    hud->hide(true, 2.0);
    EXPECT_TRUE(hud->spinner().hidden());
    EXPECT_TRUE(hud->boxFrame().contains({160, 240}));

    clock.advance(1.9);
    EXPECT_EQ(hud->superview(), window.get());
    EXPECT_EQ(hud->alpha(), 1);
    clock.advance(0.1);
    EXPECT_EQ(hud->alpha(), 0); // fading out
    clock.advance(ProgressHud::kFadeDuration);
    EXPECT_EQ(hud->superview(), nullptr);
}

// The download toast on a phone: two lines, the first ending at the comma, the quoted word whole.
TEST_F(HudTest, AToastWrapsChineseTextAtItsCommaNotInsideAQuotedWord) {
    auto hud = View::make<ProgressHud>(window->bounds());
    hud->setMode(HudMode::Text);
    window->addSubview(hud);
    hud->setLabelText("已经添加到下载队列，请在“本地”中查看");
    hud->show(false);
    window->layoutIfNeeded();
    const Label& label = hud->label();
    EXPECT_EQ(TextMeasure::lineTexts(label.text(), label.textStyle(), label.frame().width()),
              (std::vector<std::string>{"已经添加到下载队列，", "请在“本地”中查看"}));
    // TAVEX_TEST_PNG=<path> keeps the picture, to look at.
    if (const char* png = std::getenv("TAVEX_TEST_PNG")) platform::render::Renderer::writePng(*window, png, 2);
}

TEST_F(HudTest, ShowingAgainCancelsAPendingHide) {
    auto hud = View::make<ProgressHud>(window->bounds());
    window->addSubview(hud);
    hud->show(false);
    hud->hide(true, 1.0);
    hud->show(false);
    clock.advance(5);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_FALSE(hud->hidden());
    EXPECT_TRUE(hud->spinner().isAnimating());
    hud->hide(false);
    EXPECT_TRUE(hud->hidden());
    EXPECT_EQ(hud->superview(), window.get()); // it stays unless asked to remove itself
}

TEST_F(HudTest, TouchesPassThroughWhenNotInteractive) {
    auto below = View::make(Rect(0, 0, 320, 480));
    window->addSubview(below);
    auto hud = View::make<ProgressHud>(window->bounds());
    window->addSubview(hud);
    hud->show(false);
    EXPECT_EQ(window->hitTest({160, 240}), hud);
    hud->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({160, 240}), below);
}

std::time_t localTime(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(RefreshHeaderTest, LastUpdatedTextByCalendarDayAndYear) {
    double now = localTime(2026, 12, 12, 14, 30);
    struct Case {
        double then;
        const char* text;
    } cases[] = {
        {double(localTime(2026, 12, 12, 0, 5)), "最后更新：今天 00:05"},
        {double(localTime(2026, 12, 11, 23, 59)), "最后更新：12-11 23:59"},
        {double(localTime(2026, 1, 1, 8, 0)), "最后更新：01-01 08:00"},
        {double(localTime(2025, 12, 12, 14, 30)), "最后更新：2025-12-12 14:30"},
    };
    for (auto& c : cases)
        EXPECT_EQ(RefreshHeader::lastUpdatedText(c.then, now), c.text);
}

TEST_F(HudTest, PullingPastTheHeaderRefreshesAndStoresTheTime) {
    UserDefaults::standard().removeObject("home_view");
    auto sv = View::make<ScrollView>();
    window->addSubview(sv);
    int refreshes = 0;
    auto header = RefreshHeader::attach(
        *sv, [&] { ++refreshes; }, "home_view");
    // The list gets its size after the header is attached, as under constraint layout.
    sv->setFrame(Rect(0, 0, 320, 480));
    sv->setContentSize({320, 1000});
    EXPECT_EQ(header->frame(), Rect(0, -60, 320, 60));
    EXPECT_EQ(header->lastUpdatedLabel().text(), "");

    window->touchDown({160, 100});
    window->touchMove({160, 140});
    EXPECT_EQ(header->statusLabel().text(), "下拉刷新");
    window->touchMove({160, 300});
    ASSERT_LT(sv->contentOffset().y, -65) << "the scroll view does not let the list be pulled down";
    EXPECT_EQ(header->statusLabel().text(), "释放更新");
    window->touchUp({160, 300});
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(header->statusLabel().text(), "加载中...");
    EXPECT_EQ(sv->contentInset().top, 60);
    clock.advance(1.0);
    EXPECT_EQ(sv->contentOffset().y, -60); // open while it refreshes

    header->endRefreshing();
    EXPECT_EQ(header->statusLabel().text(), "下拉刷新");
    EXPECT_EQ(sv->contentInset().top, 0);
    ASSERT_TRUE(UserDefaults::standard().objectForKey("home_view"));
    EXPECT_EQ(header->lastUpdatedLabel().text().rfind("最后更新：今天 ", 0), 0u);
    clock.advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(sv->contentOffset().y, 0); // closed again without a touch

    // Ending when no refresh runs (a first load) stores no time.
    UserDefaults::standard().removeObject("home_view");
    header->endRefreshing();
    EXPECT_FALSE(UserDefaults::standard().objectForKey("home_view"));

    // Once the header is gone, pulling the list does nothing.
    header->removeFromSuperview();
    header.reset();
    window->touchDown({160, 100});
    window->touchMove({160, 300});
    window->touchUp({160, 300});
    EXPECT_EQ(refreshes, 1);
}

TEST_F(HudTest, SegmentedControlSelectsByTapAndScrollsFixedWidths) {
    auto seg = View::make<SegmentedControl>();
    seg->setFrame(Rect(0, 100, 320, 35));
    seg->setSectionTitles({"正在下载", "已完成"});
    window->addSubview(seg);
    int changes = 0;
    seg->addTarget(
        this, [&](Control&) { ++changes; }, ControlEvent::ValueChanged);
    EXPECT_EQ(seg->segmentWidth(), 160);
    tapView(*seg); // the middle is the start of segment 1
    window->touchDown({250, 110});
    window->touchUp({250, 110});
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, 1);
    window->touchDown({250, 110}); // the selected segment again: no change
    window->touchUp({250, 110});
    EXPECT_EQ(changes, 1);

    seg->setSelectionIndicatorHeight(2);
    seg->setSelectionIndicatorEdgeInsets({0, 0, -1, 0});
    EXPECT_EQ(seg->selectionIndicatorRect(), Rect(160, 34, 160, 2));

    // Ten fixed-width pages: a drag scrolls, a tap after it selects by content position.
    seg->setSectionTitles(
        {"1-10", "11-20", "21-30", "31-40", "41-50", "51-60", "61-70", "71-80", "81-90", "91-100"});
    seg->setFixedSegmentWidth(100);
    seg->setSelectedSegmentIndex(0);
    window->touchDown({300, 110});
    window->touchMove({200, 110});
    window->touchMove({100, 110});
    window->touchUp({100, 110});
    EXPECT_EQ(seg->scrollOffset(), 200);
    EXPECT_EQ(seg->selectedSegmentIndex(), 0); // a drag selects nothing
    window->touchDown({50, 110});
    window->touchUp({50, 110});
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    seg->setSelectedSegmentIndex(9);
    EXPECT_EQ(seg->scrollOffset(), 680); // the last page in view, and no further

    // Equal widths never squeeze a title: many tabs make the row wider than the control.
    seg->setFixedSegmentWidth(0);
    std::vector<std::string> many(8, "电视剧");
    seg->setSectionTitles(many);
    double title = TextMeasure::measure("电视剧", Font::systemFontOfSize(14)).width;
    EXPECT_NEAR(seg->segmentWidth(), title + 10, 0.01);
    EXPECT_GT(seg->contentWidth(), 320);
}

// A separator line laid over the row (a sublayer) must not cut through the selection stripe.
TEST(WidgetsDrawingTest, SelectionStripeDrawsOverTheRowsSeparator) {
    auto seg = View::make<SegmentedControl>();
    seg->setFrame(Rect(0, 0, 320, 40));
    seg->setSectionTitles({"首页", "电影"});
    seg->setSelectionIndicatorHeight(2.5);
    seg->setSelectionIndicatorEdgeInsets(EdgeInsets{0, 0, -1, 0});
    const Color red = Color::rgb255(245, 13, 38);
    seg->setSelectionIndicatorColor(red);
    auto line = Layer::create();
    line->setFrame(Rect(0, 39, 320, 0.6));
    line->setBackgroundColor(Color::rgb255(229, 229, 229));
    seg->layer().addSublayer(line);
    auto bmp = render::Renderer::snapshot(*seg, 2.0);
    for (int y : {78, 79}) { // 39 to 40 points: the stripe's visible part that the line crosses
        Color c = bmp->pixel(80, y);
        EXPECT_NEAR(c.r, red.r, 0.02) << y;
        EXPECT_NEAR(c.g, red.g, 0.02) << y;
    }
    EXPECT_GT(bmp->pixel(480, 78).g, 0.85); // the line alone under the other tab
}

TEST(WidgetsDrawingTest, ProgressRingAndBarOverlay) {
    auto ring = View::make<CircularProgressView>();
    ring->setFrame(Rect(0, 0, 30, 30));
    ring->setTrackTintColor(Color::rgb255(219, 224, 229));
    ring->setProgressTintColor(Color::rgba(0, 0, 1));
    ring->setThicknessRatio(0.2);
    ring->setProgress(0.25); // the right-hand quarter from twelve o'clock
    auto bmp = render::Renderer::snapshot(*ring);
    EXPECT_GT(bmp->pixel(20, 2).b, 0.9);
    EXPECT_LT(bmp->pixel(20, 2).r, 0.1);
    EXPECT_GT(bmp->pixel(10, 28).r, 0.8); // the bottom is track only
    ring->setProgress(7);
    EXPECT_EQ(ring->progress(), 1);

    auto bar = View::make(Rect(0, 20, 320, 44));
    auto first = View::make(Rect(0, 0, 10, 10));
    bar->addSubview(first);
    auto overlay = NavBarOverlay::setBackgroundColor(*bar, Color::rgba(0, 0, 0, 0.5));
    EXPECT_EQ(bar->subviews().front(), overlay);
    EXPECT_EQ(overlay->frame(), Rect(0, -20, 320, 64));
    EXPECT_EQ(NavBarOverlay::setBackgroundColor(*bar, Color::black()), overlay); // one overlay only
    NavBarOverlay::reset(*bar);
    EXPECT_EQ(NavBarOverlay::find(*bar), nullptr);
    EXPECT_EQ(bar->subviews().size(), 1u);
}

} // namespace
