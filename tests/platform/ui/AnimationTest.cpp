// View animation on the manual clock: what is drawn (presentation values) against what layout and
// touches use (model values), delays, completions, retargeting and constraint-driven motion.
#include "platform/foundation/TimerQueue.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SlideTransition.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Builds a plain view with the given frame.
std::shared_ptr<View> viewAt(Rect r) {
    auto v = View::make<View>();
    v->setFrame(r);
    return v;
}

class ViewAnimation : public ::testing::Test {
  protected:
    // Each test moves animations forward by advancing this clock by hand, so what is drawn follows
    // those advances and not real time.
    support::ManualClock clock;
};

} // namespace

TEST(AnimationCurveTest, EndsMeetAndEasingBendsTheMiddle) {
    for (auto c : {AnimationCurve::EaseInOut, AnimationCurve::EaseIn, AnimationCurve::EaseOut,
                   AnimationCurve::Linear}) {
        EXPECT_DOUBLE_EQ(animationProgress(c, 0), 0);
        EXPECT_NEAR(animationProgress(c, 1), 1, 1e-9);
        // Progress is clamped, so a time past 1 still gives 1.
        EXPECT_NEAR(animationProgress(c, 2), 1, 1e-9); // past the end stays at the end
    }
    EXPECT_NEAR(animationProgress(AnimationCurve::EaseInOut, 0.5), 0.5, 1e-6);
    // Ease-in-out is symmetric about the middle: slow at both ends, so a quarter of the time gives
    // under 0.2 and three quarters gives over 0.8.
    EXPECT_LT(animationProgress(AnimationCurve::EaseInOut, 0.25), 0.2);
    EXPECT_GT(animationProgress(AnimationCurve::EaseInOut, 0.75), 0.8);
    EXPECT_LT(animationProgress(AnimationCurve::EaseIn, 0.5), 0.4);
    EXPECT_GT(animationProgress(AnimationCurve::EaseOut, 0.5), 0.6);
    EXPECT_DOUBLE_EQ(animationProgress(AnimationCurve::Linear, 0.3), 0.3);
}

TEST_F(ViewAnimation, FrameIsDrawnAtStartHalfAndEndWhileTheModelEndsAtOnce) {
    auto v = viewAt(Rect(0, 0, 100, 50));
    // With no curve given, the trace below matches ease-in-out: at 0.1 of 0.4 the x is under 50, a
    // quarter of 200, and at 0.2 it is exactly halfway, at 100 and 50.
    View::animate(0.4, [&] { v->setFrame(Rect(200, 100, 100, 50)); });
    // The model frame takes the target at once. Only the presentation frame starts from the old
    // value.
    EXPECT_EQ(v->frame(), Rect(200, 100, 100, 50));
    EXPECT_EQ(v->presentationFrame(), Rect(0, 0, 100, 50));
    EXPECT_TRUE(Animator::isAnimating(*v));
    clock.advance(0.1); // easing in: less than a quarter of the way after a quarter of the time
    EXPECT_LT(v->presentationFrame().x(), 50);
    clock.advance(0.1);
    EXPECT_NEAR(v->presentationFrame().x(), 100, 1e-6);
    EXPECT_NEAR(v->presentationFrame().y(), 50, 1e-6);
    clock.advance(0.2);
    EXPECT_EQ(v->presentationFrame(), Rect(200, 100, 100, 50));
    EXPECT_FALSE(Animator::isAnimating(*v));
}

TEST_F(ViewAnimation, EachAnimatedPropertyIsHalfWayAtHalfTime) {
    struct Case {
        const char* name;
        std::function<void(View&)> change;
        std::function<void(View&)> expectHalf;
    };
    // Each case animates for 1 from (0, 0, 100, 50). The centre goes from 50 to 150, so 100 at
    // half. The width goes 100→200 and the height 50→150, so 150 and 100. The bounds y goes 0→40,
    // so 20. Alpha goes 1→0, so 0.5.
    const Case cases[] = {
        {"centre",
         [](View& v) {
             v.setCenter({150, 25});
         },
         [](View& v) { EXPECT_NEAR(v.presentationFrame().midX(), 100, 1e-6); }},
        {"size", [](View& v) { v.setFrame(Rect(0, 0, 200, 150)); },
         [](View& v) {
             EXPECT_NEAR(v.presentationFrame().width(), 150, 1e-6);
             EXPECT_NEAR(v.presentationBounds().height(), 100, 1e-6);
         }},
        {"bounds origin", [](View& v) { v.setBounds(Rect(0, 40, 100, 50)); },
         [](View& v) { EXPECT_NEAR(v.presentationBounds().y(), 20, 1e-6); }},
        {"alpha", [](View& v) { v.setAlpha(0); },
         [](View& v) { EXPECT_NEAR(v.presentationAlpha(), 0.5, 1e-6); }},
        // Premultiplied: from clear to red passes through half-transparent red, not dark red.
        {"background", [](View& v) { v.setBackgroundColor(Color::rgba(1, 0, 0, 1)); },
         [](View& v) {
             // Starting from clear, interpolating premultiplied values gives (0.5, 0, 0, 0.5) at
             // half time. Unpremultiplied, that is r = 1 with a = 0.5.
             Color c = v.presentationBackgroundColor();
             EXPECT_NEAR(c.r, 1, 1e-6);
             EXPECT_NEAR(c.a, 0.5, 1e-6);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = viewAt(Rect(0, 0, 100, 50));
        View::animate(1.0, [&] { c.change(*v); });
        clock.advance(0.5);
        c.expectHalf(*v);
        clock.advance(0.5);
        EXPECT_FALSE(Animator::isAnimating(*v));
    }
}

TEST_F(ViewAnimation, DelayHoldsTheStartAndCompletionFollowsTheEnd) {
    auto v = viewAt(Rect(0, 0, 10, 10));
    std::optional<bool> finished;
    // The first number is the duration and the second the delay. The fade starts at 0.3, is
    // halfway at 0.4 and ends at 0.5, so the completion has not fired at 0.49 and has fired with
    // true at 0.51. Read the other way, 0.4 would be two thirds of the way and past 0.5.
    View::animate(
        0.2, 0.3, [&] { v->setAlpha(0); }, [&](bool done) { finished = done; });
    EXPECT_EQ(v->alpha(), 0);
    clock.advance(0.25);
    EXPECT_EQ(v->presentationAlpha(), 1); // still waiting
    clock.advance(0.15);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-6);
    clock.advance(0.09);
    EXPECT_FALSE(finished);
    clock.advance(0.02);
    EXPECT_EQ(finished, true);
    EXPECT_EQ(v->presentationAlpha(), 0);
}

TEST_F(ViewAnimation, ANewAnimationStartsFromWhatIsOnScreen) {
    auto v = viewAt(Rect(0, 0, 10, 10));
    std::vector<std::pair<int, bool>> completions;
    View::animate(
        1.0, [&] { v->setFrame(Rect(100, 0, 10, 10)); },
        [&](bool f) {
            completions.push_back({1, f});
        });
    clock.advance(0.5);
    ASSERT_NEAR(v->presentationFrame().x(), 50, 1e-6);
    // Linear makes the expected value easy to trace: from the drawn 50 down to 0 over 1, so 25
    // after 0.5.
    AnimationOptions linear{1.0, 0, AnimationCurve::Linear};
    View::animate(
        linear, [&] { v->setFrame(Rect(0, 0, 10, 10)); },
        [&](bool f) {
            completions.push_back({2, f});
        });
    EXPECT_NEAR(v->presentationFrame().x(), 50, 1e-6); // no jump
    clock.advance(0.5);
    EXPECT_NEAR(v->presentationFrame().x(), 25, 1e-6);
    // The first ends at its own time, cut short; the second at its end.
    EXPECT_EQ(completions, (std::vector<std::pair<int, bool>>{{1, false}}));
    clock.advance(0.5);
    EXPECT_EQ(completions, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
    EXPECT_EQ(v->presentationFrame().x(), 0);
}

TEST_F(ViewAnimation, SettingWithoutAnimationEndsTheRunningOne) {
    auto v = viewAt(Rect(0, 0, 10, 10));
    View::animate(1.0, [&] { v->setAlpha(0); });
    clock.advance(0.5);
    // Setting a value outside an animation block ends the running animation, and the drawn value
    // jumps to the new one.
    v->setAlpha(0.7);
    EXPECT_EQ(v->presentationAlpha(), 0.7);
    EXPECT_FALSE(Animator::isAnimating(*v));
    // Inside a block, performWithoutAnimation sets at once too.
    View::animate(1.0, [&] { View::performWithoutAnimation([&] { v->setAlpha(0.2); }); });
    EXPECT_EQ(v->presentationAlpha(), 0.2);
}

TEST_F(ViewAnimation, TouchesFindTheViewWhereItEndsAtOnce) {
    auto window = View::make<Window>();
    window->setFrame(Rect(0, 0, 320, 480));
    auto v = viewAt(Rect(0, 0, 50, 50));
    window->addSubview(v);
    View::animate(0.3, [&] { v->setFrame(Rect(200, 200, 50, 50)); });
    clock.advance(0.1);
    // Hit testing uses the model frame, already at (200, 200), while the view is still drawn near
    // the origin.
    EXPECT_EQ(window->hitTest({220, 220}), v);
    EXPECT_NE(window->hitTest({10, 10}), v);
    // A fade to nothing lets touches through at once.
    View::animate(0.3, [&] { v->setAlpha(0); });
    // Hit testing uses the model alpha, which is 0 as soon as the fade begins.
    EXPECT_NE(window->hitTest({220, 220}), v);
}

TEST_F(ViewAnimation, ConstraintConstantWithLayoutPassSlides) {
    // As a bottom sheet: a panel tied to its container's bottom by a constant that moves it out of sight.
    auto container = viewAt(Rect(0, 0, 320, 480));
    auto panel = View::newAutoLayoutView();
    container->addSubview(panel);
    // With a constant of 260 the panel's bottom is at 740 and, with a height of 260, its top at
    // 480, just below the container. A constant of 0 puts its top at 220.
    auto bottom = LayoutConstraint::constraintWithItem(panel, LayoutAttribute::Bottom, LayoutRelation::Equal,
                                                       container, LayoutAttribute::Bottom, 1, 260);
    container->addConstraints(
        {bottom,
         LayoutConstraint::constraintWithItem(panel, LayoutAttribute::Height, LayoutRelation::Equal,
                                              LayoutItem{}, LayoutAttribute::NotAnAttribute, 1, 260),
         LayoutConstraint::constraintWithItem(panel, LayoutAttribute::Left, LayoutRelation::Equal, container,
                                              LayoutAttribute::Left, 1, 0),
         LayoutConstraint::constraintWithItem(panel, LayoutAttribute::Right, LayoutRelation::Equal, container,
                                              LayoutAttribute::Right, 1, 0)});
    container->layoutIfNeeded();
    ASSERT_EQ(panel->frame().y(), 480);
    View::animate(0.3, [&] {
        bottom->setConstant(0);
        // The layout pass inside the block is what turns the constraint change into an animated
        // frame change. Without it the frame would not move until a later pass.
        container->layoutIfNeeded();
    });
    EXPECT_EQ(panel->frame().y(), 220);
    EXPECT_EQ(panel->presentationFrame().y(), 480);
    clock.advance(0.15);
    // Halfway in time with ease-in-out is halfway in space: the middle of 480 and 220 is 350.
    EXPECT_NEAR(panel->presentationFrame().y(), 350, 1e-6);
    clock.advance(0.15);
    EXPECT_EQ(panel->presentationFrame().y(), 220);
}

TEST_F(ViewAnimation, FramesTickOnlyWhileSomethingMoves) {
    auto& timers = platform::TimerQueue::instance();
    auto v = viewAt(Rect(0, 0, 10, 10));
    View::animate(0.2, [&] { v->setAlpha(0.5); });
    // A frame is due (automation's idle counts it as busy) while the view moves.
    auto due = timers.nextDeadline();
    ASSERT_TRUE(due);
    // While something moves, the timer queue has a deadline within one frame interval.
    EXPECT_LE(*due - clock.now(), Animator::kFrameInterval + 1e-9);
    clock.advance(0.25);
    EXPECT_EQ(Animator::animatingViewCount(), 0u);
    // Once the animation ends, no view animates and no timer is left, so nothing ticks.
    EXPECT_EQ(timers.size(), 0u);
    // Nothing changed, nothing to animate: only the completion waits.
    bool done = false;
    View::animate(
        0.2, [&] { v->setAlpha(0.5); }, [&](bool) { done = true; });
    EXPECT_EQ(Animator::animatingViewCount(), 0u);
    clock.advance(0.2);
    EXPECT_TRUE(done);
}

TEST_F(ViewAnimation, ASlideStartedAtTheEndOfAnotherEndsInItsTurnBeforeTheNextOne) {
    auto first = viewAt(Rect(0, 0, 10, 10)), nested = viewAt(Rect(0, 0, 10, 10)),
         last = viewAt(Rect(0, 0, 10, 10));
    SlideTransition slide;
    std::vector<std::string> ended;
    // The first slide's completion starts the nested slide on the same SlideTransition.
    slide.start({{first, Rect(0, 0, 10, 10), Rect(100, 0, 10, 10)}}, [&] {
        ended.push_back("first");
        // A dismissal whose completion presents, say: its slide starts from the end of the first.
        slide.start({{nested, Rect(0, 0, 10, 10), Rect(0, 100, 10, 10)}}, [&] { ended.push_back("nested"); });
    });
    clock.advance(SlideTransition::kDuration / 2);
    // A new screen change ends the running slide, and the one that slide's end started, in order.
    slide.start({{last, Rect(0, 0, 10, 10), Rect(50, 50, 10, 10)}}, [&] { ended.push_back("last"); });
    EXPECT_EQ(ended, (std::vector<std::string>{"first", "nested"}));
    // The ended nested slide is left at its target frame with no animation running.
    EXPECT_EQ(nested->frame(), Rect(0, 100, 10, 10));
    EXPECT_FALSE(Animator::isAnimating(*nested));
    EXPECT_TRUE(slide.isRunning());
    clock.advance(SlideTransition::kDuration);
    EXPECT_EQ(ended, (std::vector<std::string>{"first", "nested", "last"}));
    EXPECT_FALSE(slide.isRunning());
    // A slide with nothing to run at its end is ended the same way.
    slide.start({{first, Rect(0, 0, 10, 10), Rect(1, 1, 10, 10)}}, nullptr);
    slide.start({{last, Rect(0, 0, 10, 10), Rect(2, 2, 10, 10)}}, [&] { ended.push_back("after"); });
    EXPECT_EQ(first->frame(), Rect(1, 1, 10, 10));
    clock.advance(SlideTransition::kDuration);
    EXPECT_EQ(ended.back(), "after");
}
