#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Touches.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "support/ManualClock.h"

using namespace platform::ui;
using uitest::drag;
using uitest::tap;

namespace {

struct Recorder : ScrollViewDelegate {
    std::vector<std::string> events;
    void scrollViewDidScroll(ScrollView&) override {
        if (events.empty() || events.back() != "scroll") events.push_back("scroll");
    }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        events.push_back(decelerate ? "endDragging+decelerate" : "endDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { events.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("endDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("endAnimation"); }
};

class ScrollViewTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        window = uitest::makeWindow();
        scroll = View::make<ScrollView>(Rect{0, 0, 320, 400});
        scroll->setContentSize({320, 1000});
        scroll->setDelegate(&rec);
        window->addSubview(scroll);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    Recorder rec;
};

TEST_F(ScrollViewTest, DragMovesOffsetAndReportsInOrder) {
    drag(*window, {100, 300}, {100, 100});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 200}));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"willBeginDragging", "scroll", "endDragging"}));
    EXPECT_FALSE(scroll->isDragging());
}

TEST_F(ScrollViewTest, ScrollBarsShowWhileDraggingAndGoAfterwards) {
    auto bars = [&] {
        return scroll->findAll([](const View& v) { return v.className() == "ScrollViewIndicators"; });
    };
    scroll->setContentOffset({0, 100}); // moved from code: no bars
    EXPECT_TRUE(bars().empty());
    window->touchDown({100, 300});
    window->touchMove({100, 250});
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0]->frame(), scroll->bounds()); // over the visible area
    EXPECT_EQ(scroll->subviews().back(), bars()[0]);
    window->touchUp({100, 250});
    clock.advance(ScrollView::kIndicatorLinger + 0.01);
    EXPECT_TRUE(bars().empty());
    scroll->setShowsVerticalScrollIndicator(false);
    drag(*window, {100, 300}, {100, 200});
    EXPECT_TRUE(bars().empty());
}

TEST_F(ScrollViewTest, OverscrollResistsThenSpringsBackOnTheClock) {
    // Pulled down past the top: the content follows the finger less the further it goes.
    window->touchDown({100, 100});
    window->touchMove({100, 150});
    window->touchMove({100, 180});
    double pulled = -scroll->contentOffset().y;
    EXPECT_NEAR(pulled, ScrollView::rubberBandDistance(80, 400), 1e-9);
    EXPECT_GT(pulled, 30);
    EXPECT_LT(pulled, 50);
    window->touchMove({100, 1100}); // never past the view's own size
    EXPECT_LT(-scroll->contentOffset().y, 400);
    window->touchMove({100, 180}); // and back to the same pull
    EXPECT_NEAR(-scroll->contentOffset().y, pulled, 1e-9);
    window->touchUp({100, 180});
    EXPECT_NEAR(-scroll->contentOffset().y, pulled, 1e-9); // springs back over time, not at once
    EXPECT_TRUE(scroll->isDecelerating());
    std::vector<double> ys;
    for (int i = 0; i * ScrollView::kFrameInterval < 1; ++i) { // a second of frames
        clock.advance(ScrollView::kFrameInterval);
        ys.push_back(scroll->contentOffset().y);
    }
    EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end())) << "no overshoot past the edge on the way back";
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"willBeginDragging", "scroll", "endDragging+decelerate",
                                                    "willBeginDecelerating", "scroll", "endDecelerating"}));

    // A finger that catches the content on its way back, then lifts without moving, lets it settle.
    drag(*window, {100, 100}, {100, 300});
    clock.advance(0.05);
    double caught = scroll->contentOffset().y;
    ASSERT_LT(caught, 0);
    window->touchDown({100, 200});
    clock.advance(0.5);
    EXPECT_EQ(scroll->contentOffset().y, caught);
    window->touchUp({100, 200});
    clock.advance(2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

// A flick: the finger moves fast and lifts; the content coasts, slowing, and stops by itself.
TEST_F(ScrollViewTest, FlickCoastsToAStopAndBouncesAtTheEnd) {
    auto flick = [&](double fromY, double toY) {
        window->touchDown({100, fromY});
        for (int i = 1; i <= 5; ++i) {
            clock.advance(1.0 / 60); // the finger's moves come at 60 Hz, whatever the coasting's rate
            window->touchMove({100, fromY + (toY - fromY) * i / 5});
        }
        window->touchUp({100, toY});
    };
    flick(300, 240); // 60 points in 5 moves: 720 points a second upwards
    EXPECT_EQ(rec.events.back(), "willBeginDecelerating");
    EXPECT_NEAR(scroll->decelerationVelocity().y, 720, 1);
    double released = scroll->contentOffset().y;
    std::vector<double> ys{released};
    while (scroll->isDecelerating() && ys.size() < 600) {
        clock.advance(ScrollView::kFrameInterval);
        ys.push_back(scroll->contentOffset().y);
    }
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(rec.events.back(), "endDecelerating");
    EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));
    double coasted = ys.back() - released;
    EXPECT_GT(coasted, 300); // a speed v kept at 0.998 a millisecond runs about v / 2 points
    EXPECT_LT(coasted, 370);
    EXPECT_LT(ys[ys.size() - 1] - ys[ys.size() - 2], ys[2] - ys[1]); // slower at the end

    // Flicked hard towards the end: it passes the edge, and comes back to rest on it.
    scroll->setContentOffset({0, 500});
    flick(300, 50);
    double furthest = 0;
    for (int i = 0; i < 300; ++i) {
        clock.advance(ScrollView::kFrameInterval);
        furthest = std::max(furthest, scroll->contentOffset().y);
    }
    EXPECT_GT(furthest, 600);
    EXPECT_EQ(scroll->contentOffset().y, 600);

    // A finger that stops before lifting does not flick.
    rec.events.clear();
    window->touchDown({100, 300});
    clock.advance(ScrollView::kFrameInterval);
    window->touchMove({100, 350});
    clock.advance(0.3);
    window->touchUp({100, 350});
    EXPECT_EQ(rec.events.back(), "endDragging");
}

TEST_F(ScrollViewTest, InsetChangedWhileDraggingEndsDecidesRestingPlace) {
    // A refresh header sets a top inset when the finger lifts; the content rests below it.
    struct InsetOnRelease : Recorder {
        void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
            Recorder::scrollViewDidEndDragging(s, decelerate);
            s.setContentInset({60, 0, 0, 0});
        }
    } insetter;
    scroll->setDelegate(&insetter);
    drag(*window, {100, 100}, {100, 400}); // resisted, still past the 60 points
    clock.advance(2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, -60}));
}

// The view is 320 x 400 over 1000 points of content: at rest the offset goes down to 600.
TEST_F(ScrollViewTest, ARangeWhoseFarEndComesCloserTakesTheRestingOffsetBackInside) {
    const struct {
        const char* what;
        EdgeInsets inset;
        Size content;
        Point offset;
        bool fingerDown; // a finger holds the content while the range changes
        EdgeInsets newInset;
        Size newContent;
        Point expected;
    } cases[] = {
        {"less content, at the end", {}, {320, 1000}, {0, 600}, false, {}, {320, 800}, {0, 400}},
        {"a bottom inset gone, at the end",
         {0, 0, 50, 0},
         {320, 1000},
         {0, 650},
         false,
         {},
         {320, 1000},
         {0, 600}},
        {"a bottom inset gone, short of the end",
         {0, 0, 50, 0},
         {320, 1000},
         {0, 620},
         false,
         {},
         {320, 1000},
         {0, 600}},
        {"content shorter than the view", {}, {320, 1000}, {0, 600}, false, {}, {320, 300}, {0, 0}},
        {"a right inset and content gone",
         {0, 0, 0, 40},
         {680, 1000},
         {400, 600},
         false,
         {},
         {480, 800},
         {160, 400}},
        {"less content, within the new range", {}, {320, 1000}, {0, 300}, false, {}, {320, 800}, {0, 300}},
        {"more content", {}, {320, 1000}, {0, 600}, false, {}, {320, 1200}, {0, 600}},
        {"a refresh header's inset gone while pulled open",
         {60, 0, 0, 0},
         {320, 1000},
         {0, -60},
         false,
         {},
         {320, 1000},
         {0, -60}},
        {"a refresh header's inset and short content",
         {60, 0, 0, 0},
         {320, 200},
         {0, -60},
         false,
         {},
         {320, 100},
         {0, -60}},
        {"set past the end before the content came",
         {},
         {320, 1000},
         {0, 900},
         false,
         {},
         {320, 800},
         {0, 900}},
        {"a finger holds the content", {0, 0, 50, 0}, {320, 1000}, {0, 650}, true, {}, {320, 1000}, {0, 650}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setContentInset(c.inset);
        scroll->setContentSize(c.content);
        scroll->setContentOffset(c.offset);
        if (c.fingerDown) {
            window->touchDown({100, 200});
            window->touchMove({100, 180});
            window->touchMove({100, 200}); // back where it started: the offset is as it was
            ASSERT_TRUE(scroll->isDragging());
            ASSERT_EQ(scroll->contentOffset(), c.offset);
        }
        rec.events.clear();
        scroll->setContentInset(c.newInset);
        scroll->setContentSize(c.newContent);
        EXPECT_EQ(scroll->contentOffset(), c.expected);
        EXPECT_EQ(rec.events.empty(), c.expected == c.offset); // the delegate hears of the move
        if (c.fingerDown) {
            // Lifted, the offset springs back within the range as after any pull past the end.
            window->touchUp({100, 200});
            clock.advance(2);
            EXPECT_EQ(scroll->contentOffset(), (Point{0, 600}));
        }
    }
}

TEST_F(ScrollViewTest, ScrollingLeavesTheFrameExactlyInPlace) {
    Rect f{7.3, 11.1, 30.1, 97.7};
    scroll->setFrame(f);
    for (int i = 0; i < 1000; ++i)
        scroll->setContentOffset({0, i * 0.37});
    EXPECT_EQ(scroll->frame(), f);
}

TEST_F(ScrollViewTest, ObserversHearAfterTheDelegate) {
    std::vector<std::string> seen;
    auto subscription = scroll->observe([&](ScrollView&, ScrollViewEvent e) {
        seen.push_back(e == ScrollViewEvent::DidEndDragging        ? "endDragging(" + rec.events.back() + ")"
                       : e == ScrollViewEvent::ContentInsetChanged ? "inset"
                                                                   : "");
    });
    drag(*window, {100, 300}, {100, 200});
    scroll->setContentInset({10, 0, 0, 0});
    std::erase(seen, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"endDragging(endDragging)", "inset"}));
    subscription.cancel();
    scroll->setContentInset({});
    EXPECT_EQ(seen.size(), 2u);
    // A subscription that outlives its scroll view ends quietly.
    auto late = scroll->observe([](ScrollView&, ScrollViewEvent) {});
    scroll->removeFromSuperview();
    scroll.reset();
    late.cancel();
}

TEST_F(ScrollViewTest, NoBounceClampsWhileDragging) {
    scroll->setBounces(false);
    drag(*window, {100, 300}, {100, 500});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    drag(*window, {100, 390}, {100, 0}, 8);
    scroll->setContentOffset({0, 500});
    drag(*window, {100, 390}, {100, 0}, 8);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 600})); // 1000 - 400
}

TEST_F(ScrollViewTest, PagingSnapsToNearestPageOnePageAtMost) {
    scroll->setFrame({0, 0, 320, 400});
    scroll->setContentSize({320 * 4, 400});
    scroll->setPagingEnabled(true);
    struct Case {
        double fromX, toX;
        double expectX;
    } cases[] = {
        {300, 300 - 0.6 * 320, 320}, // past half a page: next page
        {300, 300 - 0.4 * 320, 0},   // short of half: back
        {300, 300 + 100, 0},         // towards before the first page: stays
    };
    for (auto c : cases) {
        scroll->setContentOffset({0, 0});
        rec.events.clear();
        drag(*window, {c.fromX, 200}, {c.toX, 200});
        clock.advance(ScrollView::kScrollAnimationDuration);
        EXPECT_EQ(scroll->contentOffset().x, c.expectX) << c.toX;
        EXPECT_EQ(rec.events.back(), "endDecelerating");
    }
    // A drag across almost two pages still moves one page only.
    scroll->setContentOffset({320, 0});
    drag(*window, {310, 200}, {10, 200}, 8);
    clock.advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(scroll->contentOffset().x, 640);
    // A short flick turns the page all the same.
    window->touchDown({200, 200});
    clock.advance(ScrollView::kFrameInterval);
    window->touchMove({180, 200});
    clock.advance(ScrollView::kFrameInterval);
    window->touchMove({160, 200});
    window->touchUp({160, 200});
    clock.advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(scroll->contentOffset().x, 960);
}

TEST_F(ScrollViewTest, AnimatedOffsetEndsItsAnimationOnTheClock) {
    scroll->setContentOffset({0, 300}, true);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    clock.advance(ScrollView::kScrollAnimationDuration / 2);
    double half = scroll->contentOffset().y;
    EXPECT_GT(half, 150); // eases out: most of the way in the first half
    EXPECT_LT(half, 300);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"scroll"}));
    clock.advance(ScrollView::kScrollAnimationDuration / 2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 300}));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"scroll", "endAnimation"}));
    // A new offset replaces a running animation, whose end never comes.
    rec.events.clear();
    scroll->setContentOffset({0, 0}, true);
    clock.advance(0.1);
    scroll->setContentOffset({0, 50});
    clock.advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 50}));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"scroll"}));
    // Animating to where it already is reports nothing.
    rec.events.clear();
    scroll->setContentOffset({0, 50}, true);
    clock.advance(1);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(ScrollViewTest, WheelStepsStayInRangeAndPageWhenPaging) {
    scroll->scrollBy(0, 250);
    scroll->scrollBy(0, 500);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 600}));
    scroll->scrollBy(30, -700); // no sideways content: x stays
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"scroll"}));

    scroll->setContentSize({320 * 3, 400});
    scroll->setPagingEnabled(true);
    scroll->scrollBy(40, 0);
    clock.advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{320, 0}));
    EXPECT_EQ(rec.events.back(), "endAnimation"); // as a tab switch would see it
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesAsLittleAsNeeded) {
    scroll->scrollRectToVisible({0, 500, 320, 50}, false);
    EXPECT_EQ(scroll->contentOffset().y, 150); // bottom edge of the rect at the bottom
    scroll->scrollRectToVisible({0, 200, 320, 50}, false);
    EXPECT_EQ(scroll->contentOffset().y, 150); // already visible
    scroll->scrollRectToVisible({0, 100, 320, 50}, false);
    EXPECT_EQ(scroll->contentOffset().y, 100); // top edge at the top
    scroll->scrollRectToVisible({0, 980, 320, 100}, false);
    EXPECT_EQ(scroll->contentOffset().y, 600); // never past the end
}

TEST_F(ScrollViewTest, ButtonInsideGetsTapsButNotDrags) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame({0, 100, 320, 100});
    scroll->addSubview(button);
    int taps = 0, downs = 0;
    button->addTarget(
        this, [&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    button->addTarget(
        this, [&](Control&) { ++downs; }, ControlEvent::TouchDown);
    tap(*window, {50, 150});
    EXPECT_EQ(taps, 1);
    drag(*window, {50, 150}, {50, 20});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(scroll->contentOffset().y, 130);
}

TEST_F(ScrollViewTest, TileWithTapRecognizerGetsTapsButNotDrags) {
    // A poster tile covering the content: dragging on it still scrolls.
    auto tile = View::make<View>(Rect{0, 0, 320, 300});
    auto poster = View::make<View>(Rect{0, 0, 320, 200});
    tile->addSubview(poster);
    int taps = 0;
    tile->addGestureRecognizer(TapGestureRecognizer::create(this, [&](GestureRecognizer&) { ++taps; }));
    scroll->addSubview(tile);
    tap(*window, {100, 100});
    EXPECT_EQ(taps, 1);
    drag(*window, {100, 250}, {100, 100});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(scroll->contentOffset().y, 150);
}

TEST_F(ScrollViewTest, CrossAxisDragGoesToEnclosingScrollView) {
    // A row that scrolls sideways inside a list that scrolls up and down.
    auto row = View::make<ScrollView>(Rect{0, 0, 320, 50});
    row->setContentSize({1000, 50});
    scroll->addSubview(row);
    drag(*window, {200, 25}, {100, 25});
    EXPECT_EQ(row->contentOffset().x, 100);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    drag(*window, {200, 45}, {200, 5}, 6);
    EXPECT_EQ(row->contentOffset().x, 100);
    EXPECT_EQ(scroll->contentOffset().y, 40);
}

} // namespace
