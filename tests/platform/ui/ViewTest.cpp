// The view tree: geometry, hit-testing, touch delivery to controls and gesture recognizers,
// animations on the test clock, label and image sizes.
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"

#include <cairo.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::ui;

namespace {

std::shared_ptr<View> viewAt(Rect r) {
    auto v = View::make<View>();
    v->setFrame(r);
    return v;
}

} // namespace

TEST(View, ConvertsPointsThroughOffsetsAndScrolledBounds) {
    auto window = View::make<Window>();
    auto outer = viewAt(Rect(10, 20, 200, 200));
    auto inner = viewAt(Rect(5, 5, 50, 50));
    window->addSubview(outer);
    outer->addSubview(inner);
    // Passing nullptr converts into the coordinates of the tree's top view, here the window.
    // Worked: inner's (1,2) plus inner's origin (5,5) is (6,7) in outer, and outer's origin
    // (10,20) then gives (16,27); the reverse call undoes both steps.
    EXPECT_EQ(inner->convertPoint({1, 2}, nullptr), (Point{16, 27}));
    EXPECT_EQ(inner->convertPointFrom({16, 27}, nullptr), (Point{1, 2}));
    // Scrolling the outer view moves what is inside it.
    outer->setBounds(Rect(0, 30, 200, 200));
    // Outer's bounds origin now sits at y 30, so its content shifts up by 30 on its way out: (6,7)
    // in outer becomes (6,-23), and outer's origin (10,20) then gives (16,-3).
    EXPECT_EQ(inner->convertPoint({1, 2}, nullptr), (Point{16, -3}));
    // The bounds shift only applies when a point leaves outer. Converting into outer itself just
    // adds inner's origin, so (0,0) becomes (5,5).
    EXPECT_EQ(inner->convertPoint({0, 0}, outer.get()), (Point{5, 5}));
    // Changing the bounds origin scrolls the content but leaves the frame where it was.
    EXPECT_EQ(outer->frame(), Rect(10, 20, 200, 200));
}

TEST(View, AutoresizingFollowsTheSuperviewsSize) {
    auto parent = viewAt(Rect(0, 0, 320, 40));
    auto centred = viewAt(Rect(150, 10, 20, 20));
    centred->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin);
    auto stretched = viewAt(Rect(10, 0, 300, 40));
    stretched->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    auto fixed = viewAt(Rect(0, 0, 10, 10));
    for (auto& v : {centred, stretched, fixed})
        parent->addSubview(v);
    // The width grows by 448 and the height by 20. Centred has flexible left and right margins of
    // 150 each, so each takes half the growth: 150 + 224 = 374. Its top is not flexible, so y
    // stays at 10. Stretched takes all the extra width (300 + 448 = 748) and all the extra height
    // (40 + 20 = 60). Fixed has no mask and does not move.
    parent->setFrame(Rect(0, 0, 768, 60));
    EXPECT_EQ(centred->frame(), Rect(374, 10, 20, 20));
    EXPECT_EQ(stretched->frame(), Rect(10, 0, 748, 60));
    EXPECT_EQ(fixed->frame(), Rect(0, 0, 10, 10));
}

TEST(View, HitTestingSkipsViewsThatCannotBeTouched) {
    struct Case {
        const char* name;
        std::function<void(View&)> change;
        bool hitsChild;
    };
    // The two alpha cases show that the cut-off below which a view stops taking touches lies
    // between 0.005 and 0.02.
    const Case cases[] = {
        {"plain", [](View&) {}, true},
        {"hidden", [](View& v) { v.setHidden(true); }, false},
        {"nearly transparent", [](View& v) { v.setAlpha(0.005); }, false},
        {"faint but touchable", [](View& v) { v.setAlpha(0.02); }, true},
        {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = viewAt(Rect(0, 0, 100, 100));
        auto child = viewAt(Rect(10, 10, 30, 30));
        root->addSubview(child);
        c.change(*child);
        // The point (20,20) lies inside the child's frame (10,10,30,30). Whenever the child is
        // skipped, the hit falls back to the root.
        auto hit = root->hitTest({20, 20});
        EXPECT_EQ(hit.get(), c.hitsChild ? child.get() : root.get());
    }
    // A subview sticking out of its parent cannot be touched outside the parent, clipped or not.
    auto root = viewAt(Rect(0, 0, 100, 100));
    auto parent = viewAt(Rect(0, 0, 50, 50));
    auto overhang = viewAt(Rect(40, 40, 40, 40));
    root->addSubview(parent);
    parent->addSubview(overhang);
    // (45,45) lies inside both the parent (0 to 50) and the overhang (40 to 80). (60,60) lies
    // inside the overhang's frame but outside its parent, so the hit goes to the root.
    EXPECT_EQ(root->hitTest({45, 45}).get(), overhang.get());
    EXPECT_EQ(root->hitTest({60, 60}).get(), root.get());
    // The topmost sibling wins.
    auto cover = viewAt(Rect(0, 0, 50, 50));
    // The cover is added last and so lies on top of the parent. It takes (45,45) even though the
    // overhang also covers that point.
    root->addSubview(cover);
    EXPECT_EQ(root->hitTest({45, 45}).get(), cover.get());
}

TEST(View, TreeChangesAskTheWindowToRedraw) {
    auto window = View::make<Window>();
    int redraws = 0;
    // The callback only counts redraw requests, so each step below checks that the count grew
    // rather than comparing exact values.
    window->setNeedsRedrawCallback([&] { ++redraws; });
    auto v = viewAt(Rect(0, 0, 10, 10));
    window->addSubview(v);
    int afterAdd = redraws;
    EXPECT_GT(afterAdd, 0);
    v->setFrame(Rect(1, 1, 10, 10));
    EXPECT_GT(redraws, afterAdd);
    int afterMove = redraws;
    v->setNeedsDisplay();
    v->removeFromSuperview();
    // The explicit setNeedsDisplay and the removal must each ask for at least one redraw of their
    // own.
    EXPECT_GE(redraws, afterMove + 2);
}

// Each fixture test starts with a fresh button at (100,100,60,30). The fixture records every
// control event the button sends, in the order it sends them.
class ButtonTouches : public ::testing::Test {
  protected:
    void SetUp() override {
        window = View::make<Window>();
        button = Button::buttonWithType(ButtonType::Custom);
        button->setFrame(Rect(100, 100, 60, 30));
        button->setTitle("取 消");
        window->addSubview(button);
        // Each registration captures its own event value, so a single list shows which events
        // fired. All of them use this as the target, which lets one test remove them by target.
        for (auto e : {ControlEvent::TouchDown, ControlEvent::TouchUpInside, ControlEvent::TouchUpOutside,
                       ControlEvent::TouchCancel})
            button->addTarget(
                this, [this, e](Control&) { events.push_back(e); }, e);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
    std::vector<ControlEvent> events;
};

TEST_F(ButtonTouches, UpInsideOrWithinTheMarginFiresTouchUpInside) {
    tapView(*button);
    // A plain tap gives exactly two events, in this order.
    EXPECT_EQ(events, (std::vector{ControlEvent::TouchDown, ControlEvent::TouchUpInside}));
    events.clear();
    window->touchDown({110, 110});
    EXPECT_TRUE(button->isHighlighted());
    // The button's frame ends at x 160, so x 200 lies 40 points beyond it.
    window->touchMove({200, 110}); // 40 points outside: still counts as inside
    window->touchUp({200, 110});
    EXPECT_EQ(events.back(), ControlEvent::TouchUpInside);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ButtonTouches, UpFarOutsideFiresTouchUpOutside) {
    window->touchDown({110, 110});
    // At (300,300) the finger is far outside the button, so the button drops its highlight before
    // the finger lifts.
    window->touchMove({300, 300});
    EXPECT_FALSE(button->isHighlighted());
    window->touchUp({300, 300});
    EXPECT_EQ(events, (std::vector{ControlEvent::TouchDown, ControlEvent::TouchUpOutside}));
}

TEST_F(ButtonTouches, DisabledOrRemovedTargetsGetNothing) {
    button->setEnabled(false);
    EXPECT_EQ(button->currentTitle(), "取 消"); // disabled falls back to the normal title
    tapView(*button);
    EXPECT_TRUE(events.empty());
    button->setEnabled(true);
    // This removes only the TouchUpInside registration for this target. The TouchDown registration
    // stays, so the next tap logs only TouchDown.
    button->removeTarget(this, ControlEvent::TouchUpInside);
    tapView(*button);
    EXPECT_EQ(events, (std::vector{ControlEvent::TouchDown}));
}

TEST(Button, PerStateValuesFallBackToNormal) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setTitle("收藏");
    b->setTitle("已收藏", ControlStateSelected);
    b->setTitleColor(Color::black());
    b->setTitleColor(Color::white(), ControlStateHighlighted);
    EXPECT_EQ(b->titleLabel().text(), "收藏");
    b->setSelected(true);
    EXPECT_EQ(b->titleLabel().text(), "已收藏");
    // No title colour was set for the selected state, so selected falls back to the normal colour,
    // black.
    EXPECT_EQ(b->currentTitleColor(), Color::black());
    b->setHighlighted(true);
    EXPECT_EQ(b->currentTitleColor(), Color::white());
    // With both selected and highlighted set, no highlighted title exists, and the selected title
    // is still the one shown.
    EXPECT_EQ(b->currentTitle(), "已收藏");
}

namespace {
// The delegate lets the recognizer see a touch only when the touch's view is `only`. The touch
// holds its view as a weak reference, so it is locked before the comparison.
struct Refusing : GestureRecognizerDelegate {
    View* only = nullptr;
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& t) override {
        return t.view.lock().get() == only;
    }
};
} // namespace

// A tap on a dimmed backdrop dismisses; taps on the panel and its button do not reach the
// recognizer, and the button still works.
TEST(Gestures, DelegateDecidesWhichTouchesATapSees) {
    support::ManualClock clock;
    auto window = View::make<Window>();
    auto backdrop = viewAt(Rect(0, 0, 320, 568));
    auto panel = viewAt(Rect(0, 308, 320, 260));
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(0, 220, 320, 40));
    window->addSubview(backdrop);
    backdrop->addSubview(panel);
    panel->addSubview(button);
    int taps = 0, presses = 0;
    Refusing delegate;
    delegate.only = backdrop.get();
    // The callback runs on every state change but only counts the Ended ones, so taps counts whole
    // recognized taps.
    auto tap = TapGestureRecognizer::create(nullptr, [&](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended) ++taps;
    });
    tap->setDelegate(&delegate);
    backdrop->addGestureRecognizer(tap);
    button->addTarget(
        nullptr, [&](Control&) { ++presses; }, ControlEvent::TouchUpInside);

    // The panel and the button are the touched views here, so the delegate refuses both touches
    // and the backdrop's tap never starts.
    tapView(*panel);
    EXPECT_EQ(taps, 0);
    tapView(*button);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(presses, 1);
    // (100,100) lies on the backdrop above the panel, whose top edge is at y 308. The touch's view
    // is therefore the backdrop itself, and the tap is recognized.
    window->touchDown({100, 100});
    window->touchUp({100, 100});
    EXPECT_EQ(taps, 1);
    // A finger that wanders off is no tap.
    window->touchDown({100, 100});
    // A move of 60 points makes the recognizer give up, so lifting the finger adds no tap.
    window->touchMove({100, 160});
    window->touchUp({100, 160});
    EXPECT_EQ(taps, 1);
}

// A button's own tap wins over a single-tap recognizer of its ancestors; a pan over it still takes
// the touch, and the button hears that it was cancelled.
TEST(Gestures, ControlsKeepTheirTapsButNotDrags) {
    support::ManualClock clock;
    auto window = View::make<Window>();
    auto backdrop = viewAt(Rect(0, 0, 320, 568));
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(100, 100, 100, 40));
    window->addSubview(backdrop);
    backdrop->addSubview(button);
    std::vector<std::string> log;
    // This callback has no state filter, so any call to it would log "tap". The expected logs
    // therefore also show that the tap recognizer stays silent during the button tap and the drag.
    backdrop->addGestureRecognizer(
        TapGestureRecognizer::create(nullptr, [&](GestureRecognizer&) { log.push_back("tap"); }));
    auto pan = PanGestureRecognizer::create(nullptr, [&](GestureRecognizer& g) {
        if (g.state() == GestureState::Began) log.push_back("pan");
    });
    backdrop->addGestureRecognizer(pan);
    button->addTarget(
        nullptr, [&](Control&) { log.push_back("press"); }, ControlEvent::TouchUpInside);
    button->addTarget(
        nullptr, [&](Control&) { log.push_back("cancel"); }, ControlEvent::TouchCancel);
    tapView(*button);
    EXPECT_EQ(log, (std::vector<std::string>{"press"}));
    log.clear();
    // The finger moves 50 points sideways and stays inside the button's 100 to 200 span. The pan
    // still begins, and the button logs TouchCancel instead of a press.
    window->touchDown({110, 110});
    window->touchMove({160, 110});
    window->touchUp({160, 110});
    EXPECT_EQ(log, (std::vector<std::string>{"pan", "cancel"}));
    log.clear();
    // Away from the button, the backdrop's own tap recognizer fires.
    tapView(*backdrop);
    EXPECT_EQ(log, (std::vector<std::string>{"tap"}));
}

TEST(Gestures, PanReportsTranslationAndCancelsTheViewsTouches) {
    support::ManualClock clock;
    auto window = View::make<Window>();
    // The tracker logs which touch callbacks reach the view while the pan recognizer watches the
    // same touch.
    struct Tracker : View {
        std::vector<std::string> log;
        void touchesBegan(const std::vector<Touch>&) override { log.push_back("began"); }
        void touchesMoved(const std::vector<Touch>&) override { log.push_back("moved"); }
        void touchesEnded(const std::vector<Touch>&) override { log.push_back("ended"); }
        void touchesCancelled(const std::vector<Touch>&) override { log.push_back("cancelled"); }
    };
    auto v = View::make<Tracker>();
    v->setFrame(Rect(0, 0, 320, 200));
    window->addSubview(v);
    std::vector<std::pair<GestureState, Point>> seen;
    auto pan = PanGestureRecognizer::create(nullptr, [&](GestureRecognizer& g) {
        // Translation is measured from where the touch went down, (50,50), in the view's
        // coordinates.
        seen.push_back({g.state(), static_cast<PanGestureRecognizer&>(g).translationInView(v.get())});
    });
    v->addGestureRecognizer(pan);
    window->touchDown({50, 50});
    // A 3-point move causes no recognizer call; only the view's log records it.
    window->touchMove({53, 50}); // under the threshold
    // The pan begins once the finger is 30 points from its start.
    window->touchMove({80, 50});
    window->touchMove({90, 60});
    window->touchUp({90, 60});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, GestureState::Began);
    // (90,60) minus the start (50,50) gives a translation of (40,10).
    EXPECT_EQ(seen[1], (std::pair{GestureState::Changed, Point{40, 10}}));
    EXPECT_EQ(seen[2].first, GestureState::Ended);
    // The view saw its touch begin and move before the pan took it over. After that it only hears
    // "cancelled" and never "ended".
    EXPECT_EQ(v->log, (std::vector<std::string>{"began", "moved", "cancelled"}));
}

TEST(Gestures, QuickSecondTapCountsAsADoubleTap) {
    support::ManualClock clock;
    auto window = View::make<Window>();
    // The counter records the tap count of each touch that ends on the view.
    struct Counter : View {
        std::vector<int> counts;
        void touchesEnded(const std::vector<Touch>& t) override { counts.push_back(t.front().tapCount); }
    };
    auto v = View::make<Counter>();
    v->setFrame(Rect(0, 0, 100, 100));
    window->addSubview(v);
    int doubles = 0;
    auto twice = TapGestureRecognizer::create(nullptr, [&](GestureRecognizer&) { ++doubles; });
    twice->setNumberOfTapsRequired(2);
    // With cancelsTouchesInView off, the view still receives every touch while the double-tap
    // recognizer watches them.
    twice->setCancelsTouchesInView(false);
    v->addGestureRecognizer(twice);
    tapView(*v);
    // A second tap 0.2 s later counts as a second tap. After a gap of a whole second the count
    // starts again at 1, as the expected 1, 2, 1 shows.
    clock.advance(0.2);
    tapView(*v);
    clock.advance(1);
    tapView(*v);
    EXPECT_EQ(v->counts, (std::vector{1, 2, 1}));
    EXPECT_EQ(doubles, 1);
}

TEST(Gestures, LongPressBeginsAfterItsDurationOnTheClock) {
    support::ManualClock clock;
    auto window = View::make<Window>();
    auto v = viewAt(Rect(0, 0, 100, 100));
    window->addSubview(v);
    std::vector<GestureState> states;
    auto press = LongPressGestureRecognizer::create(
        nullptr, [&](GestureRecognizer& g) { states.push_back(g.state()); });
    v->addGestureRecognizer(press);
    // The press has not begun after 0.4 s but has begun by 0.6 s, so its duration lies between the
    // two.
    window->touchDown({10, 10});
    clock.advance(0.4);
    EXPECT_TRUE(states.empty());
    clock.advance(0.2);
    EXPECT_EQ(states, (std::vector{GestureState::Began}));
    window->touchUp({10, 10});
    EXPECT_EQ(states.back(), GestureState::Ended);
    // Lifted early: nothing.
    states.clear();
    window->touchDown({10, 10});
    // Lifting at 0.3 s, before the duration is reached, ends the press before it begins. Advancing
    // the clock afterwards fires nothing late.
    clock.advance(0.3);
    window->touchUp({10, 10});
    clock.advance(1);
    EXPECT_TRUE(states.empty());
}

TEST(Animation, FinalValuesAtOnceCompletionAfterDuration) {
    support::ManualClock clock;
    auto v = viewAt(Rect(0, 0, 10, 10));
    bool finished = false;
    // The animation block's final value is visible at once. The completion reports true only when
    // the clock passes 0.5 s in total, the sum of the two times: not at 0.49, but at 0.51.
    View::animate(
        0.3, 0.2, [&] { v->setAlpha(0); }, [&](bool done) { finished = done; });
    EXPECT_EQ(v->alpha(), 0);
    clock.advance(0.49);
    EXPECT_FALSE(finished);
    clock.advance(0.02);
    EXPECT_TRUE(finished);
}

TEST(Label, IntrinsicSizeFollowsTextFontAndLines) {
    auto label = View::make<Label>();
    label->setFont(Font::systemFontOfSize(14));
    // A label with no text has no intrinsic size.
    EXPECT_EQ(label->intrinsicContentSize(), (platform::Size{0, 0}));
    label->setText("下载");
    auto two = label->intrinsicContentSize();
    EXPECT_GT(two.width, 20);
    EXPECT_GT(two.height, 14);
    label->setText("下载下载");
    // Twice the text gives about twice the width, within 2 points.
    EXPECT_NEAR(label->intrinsicContentSize().width, 2 * two.width, 2);
    label->setFont(Font::systemFontOfSize(28));
    EXPECT_GT(label->intrinsicContentSize().height, 1.8 * two.height);
    // Wrapped at a width, a long text takes several lines.
    label->setFont(Font::systemFontOfSize(14));
    label->setText(
        "这是一段很长的简介文字需要换行显示这是一段很长的简介文字需要换行显示这是一段很长的简介文字");
    label->setNumberOfLines(0);
    // Zero lines together with a preferred maximum width makes the label wrap at 100 points.
    label->setPreferredMaxLayoutWidth(100);
    auto wrapped = label->intrinsicContentSize();
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 3 * two.height);
}

#include "platform/ui/ImageView.h"

// Text is drawn where the label is, in its colour, and a long single line is cut to the width.
TEST(Label, DrawsItsTextTruncatedToItsWidth) {
    TextStyle style;
    style.font = Font::systemFontOfSize(14);
    const std::string longText = "这是一个非常非常长的标题，一行放不下";
    // Measured without a width limit, the text runs past 100 points. Measured with a limit of 100,
    // it fits within 100.
    EXPECT_GT(TextMeasure::measure(longText, style).width, 100);
    EXPECT_LE(TextMeasure::measure(longText, style, 100).width, 100);

    auto label = View::make<Label>();
    label->setFrame(Rect(0, 0, 100, 30));
    label->setText(longText);
    label->setTextColor(Color::rgba(1, 0, 0));
    // The canvas is 20 pixels wider than the label. Any ink in x 100 to 119 would mean the line
    // was not cut to the label's width.
    auto canvas = Image::blank({120, 30}, 1);
    cairo_t* cr = cairo_create(canvas->surface());
    label->draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(canvas->surface());
    int inked = 0, beyond = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            Color c = canvas->pixelAt(x, y);
            if (c.a > 0.5) {
                EXPECT_GT(c.r, 0.9);
                // Every opaque pixel must be red, and each one is counted as inside or beyond the
                // label's width.
                ++(x < 100 ? inked : beyond);
            }
        }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(beyond, 0);

    // A shadow shows beside the text in its own colour.
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setTitle("来源");
    // The shadow colour set on the button shows up on its title label.
    button->setTitleShadowColor(Color::rgba(0, 0, 1));
    Label& title = button->titleLabel();
    EXPECT_EQ(title.shadowColor(), Color::rgba(0, 0, 1));
    title.setShadowOffset({3, 3});
    title.setFrame(Rect(0, 0, 60, 30));
    auto shadowed = Image::blank({60, 30}, 1);
    cr = cairo_create(shadowed->surface());
    title.draw(cr);
    cairo_destroy(cr);
    int blue = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (Color c = shadowed->pixelAt(x, y); c.a > 0.5 && c.b > 0.9 && c.r < 0.1) ++blue;
    EXPECT_GT(blue, 5);
}

// A line taller than the label's frame (13-point Chinese text in a 14-point row) is centred on
// the frame as in a tall one, and cut evenly at both ends rather than at its bottom.
TEST(Label, CentresALineTallerThanItsFrame) {
    // The helper draws a label of the given height into a 14-row canvas, moved up by shift rows,
    // so it captures rows shift to shift + 14 of the label.
    auto draw = [](double height, double shift) {
        auto label = View::make<Label>();
        label->setFrame(Rect(0, 0, 60, height));
        label->setFont(Font::systemFontOfSize(13));
        label->setText("国语剧");
        auto canvas = Image::blank({60, 14}, 1);
        cairo_t* cr = cairo_create(canvas->surface());
        cairo_translate(cr, 0, -shift);
        label->draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(canvas->surface());
        return canvas;
    };
    // The comparison below is only meaningful if one line of 13-point text is taller than the
    // 14-point row.
    ASSERT_GT(TextMeasure::lineHeight(Font::systemFontOfSize(13)), 14);
    // The 40-point label is centred at y 20, and rows 13 to 27 form the 14-row window around that
    // centre. The tight label's 14 rows are likewise centred on its own middle. Matching pixels
    // therefore show that both draw the line centred.
    auto tight = draw(14, 0), roomy = draw(40, 13); // rows 13 to 27 of a 40-point label
    int inked = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 60; ++x) {
            EXPECT_EQ(tight->pixelAt(x, y), roomy->pixelAt(x, y)) << x << "," << y;
            inked += tight->pixelAt(x, y).a > 0.5;
        }
    EXPECT_GT(inked, 30);
}

TEST(ImageView, ContentModesPlaceTheImage) {
    // Worked example for the 40 x 40 image in the 100 x 50 box. AspectFit scales by min(2.5, 1.25)
    // = 1.25 to 50 x 50, at x (100 − 50) / 2 = 25. AspectFill scales by 2.5 to 100 x 100, at y (50
    // − 100) / 2 = −25. Center gives (30,5), Bottom gives y 50 − 40 = 10, and Right gives x 60.
    const Rect box(0, 0, 100, 50);
    const platform::Size img{40, 40};
    const std::pair<ContentMode, Rect> cases[] = {
        {ContentMode::ScaleToFill, Rect(0, 0, 100, 50)},
        {ContentMode::ScaleAspectFit, Rect(25, 0, 50, 50)},
        {ContentMode::ScaleAspectFill, Rect(0, -25, 100, 100)},
        {ContentMode::Center, Rect(30, 5, 40, 40)},
        {ContentMode::Top, Rect(30, 0, 40, 40)},
        {ContentMode::Bottom, Rect(30, 10, 40, 40)},
        {ContentMode::Left, Rect(0, 5, 40, 40)},
        {ContentMode::Right, Rect(60, 5, 40, 40)},
    };
    for (auto [mode, expected] : cases)
        EXPECT_EQ(ImageView::imageRect(mode, img, box), expected) << int(mode);
    // The view takes its frame from the image's size in points, 62 x 12, not from its 124 x 24
    // pixels.
    auto view = View::make<ImageView>(Image::blank({62, 12}, 2));
    EXPECT_EQ(view->frame(), Rect(0, 0, 62, 12));
    EXPECT_EQ(view->intrinsicContentSize(), (platform::Size{62, 12}));
}

TEST(Image, CroppingCountsPixelsOfADoubleScaleImage) {
    // A 2x image of 62 x 12 points: left half red, right half blue, in pixels 124 x 24.
    auto img = Image::blank({62, 12}, 2);
    cairo_t* cr = cairo_create(img->surface());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 62, 24);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 62, 0, 62, 24);
    cairo_fill(cr);
    cairo_destroy(cr);
    EXPECT_EQ(img->size(), (platform::Size{62, 12}));
    EXPECT_EQ(img->pixelWidth(), 124);

    auto left = img->croppedToPixels(Rect(0, 0, 31, 12));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->pixelWidth(), 31);
    EXPECT_EQ(left->pixelHeight(), 12);
    EXPECT_EQ(left->size(), (platform::Size{31, 12})); // scale 1: pixels are points
    EXPECT_EQ(left->pixelAt(30, 11), Color::rgba(1, 0, 0));
    // The rectangle is in pixels, and 50 + 200 is clipped to the image's 124, leaving 74 pixels.
    // Pixel 73 of the crop is source pixel 123, in the blue half.
    auto across = img->croppedToPixels(Rect(50, 0, 200, 24), 2);
    EXPECT_EQ(across->pixelWidth(), 74); // clipped to the image
    EXPECT_EQ(across->pixelAt(73, 0), Color::rgba(0, 0, 1));
    // A rectangle lying wholly outside the image gives no image at all.
    EXPECT_EQ(img->croppedToPixels(Rect(200, 0, 10, 10)), nullptr);
}

TEST(Image, NamedImagesPreferTheDoubleScaleFile) {
    // The process id keeps the directory apart from other test runs.
    auto dir = std::filesystem::temp_directory_path() / ("ui-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Image::blank({10, 5}, 1)->writePng((dir / "icon.png").string());
    Image::blank({10, 5}, 2)->writePng((dir / "icon@2x.png").string());
    Image::blank({3, 3}, 1)->writePng((dir / "plain.png").string());
    Image::setResourceDirectory(dir.string());
    auto icon = Image::named("icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->scale(), 2);
    EXPECT_EQ(icon->size(), (platform::Size{10, 5}));
    // A second lookup returns the same object, so named images are cached.
    EXPECT_EQ(Image::named("icon"), icon);
    EXPECT_EQ(Image::named("plain")->scale(), 1);
    // A name with no matching file gives null.
    EXPECT_EQ(Image::named("absent"), nullptr);
    // Names that carry their scale, and tablet variants.
    Image::blank({4, 4}, 3)->writePng((dir / "Launch-736h@3x.png").string());
    EXPECT_EQ(Image::named("Launch-736h@3x")->scale(), 3);
    EXPECT_EQ(Image::named("Launch-736h@3x")->size(), (platform::Size{4, 4}));
    EXPECT_EQ(Image::named("Launch-736h@3x.png")->scale(), 3); // also with its file ending
    Image::blank({20, 20}, 1)->writePng((dir / "plain~ipad.png").string());
    platform::Device::current().setIdiom(platform::Idiom::Pad);
    Image::setResourceDirectory(dir.string()); // forget what was found for the phone
    EXPECT_EQ(Image::named("plain")->size(), (platform::Size{20, 20}));
    platform::Device::current().setIdiom(platform::Idiom::Phone);
    // The idiom and the resource directory are global, so both are reset before the files are
    // deleted.
    Image::setResourceDirectory("");
    std::filesystem::remove_all(dir);
}
