#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Touches.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "support/ManualClock.h"

using namespace platform::ui;
using uitest::tap;

namespace {

// Records the events a control sends, with a reading taken as each arrives.
template <class C> struct EventLog {
    std::vector<std::string> events;
    EventLog(C& c, std::function<std::string(C&)> read) {
        const std::pair<ControlEvent, const char*> names[] = {{ControlEvent::TouchDown, "down"},
                                                              {ControlEvent::ValueChanged, "changed"},
                                                              {ControlEvent::TouchUpInside, "upInside"},
                                                              {ControlEvent::TouchUpOutside, "upOutside"}};
        for (auto [event, name] : names)
            c.addTarget(
                this,
                [this, name = std::string(name), read](Control& ctl) {
                    events.push_back(name + (read ? " " + read(static_cast<C&>(ctl)) : ""));
                },
                event);
    }
};

TEST(SwitchTest, TapTogglesCodeDoesNotSend) {
    auto window = uitest::makeWindow();
    auto sw = View::make<Switch>(Rect{100, 100, 200, 200});
    EXPECT_EQ(sw->frame(), (Rect{100, 100, 51, 31})); // keeps its own size
    window->addSubview(sw);
    EventLog<Switch> log(*sw, [](Switch& s) { return std::string(s.isOn() ? "on" : "off"); });
    tap(*window, {120, 110});
    EXPECT_TRUE(sw->isOn());
    tap(*window, {120, 110});
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(log.events, (std::vector<std::string>{"down off", "upInside off", "changed on", "down on",
                                                    "upInside on", "changed off"}));
    log.events.clear();
    sw->setOn(true, true);
    sw->setEnabled(false);
    tap(*window, {120, 110});
    EXPECT_TRUE(sw->isOn());
    EXPECT_TRUE(log.events.empty());
}

// A flip slides the knob and fades the track's colour, from a tap or from code that asks for it;
// touches and the value see the new state at once.
TEST(SwitchTest, KnobSlidesAndTrackFadesWhenFlipped) {
    support::ManualClock clock;
    auto window = uitest::makeWindow();
    auto sw = View::make<Switch>(Rect{100, 100, 51, 31});
    window->addSubview(sw);
    const double offX = sw->thumbView().frame().x();
    const Color off = sw->tintColor(), on = sw->onTintColor();
    auto knobX = [&] { return sw->thumbView().presentationFrame().x(); };
    auto trackGreen = [&] { return sw->trackView().presentationBackgroundColor().g; };

    tap(*window, {120, 110});
    EXPECT_TRUE(sw->isOn());
    const double onX = sw->thumbView().frame().x();
    EXPECT_EQ(onX - offX, 20); // the knob's way: the width less its own, less its margins
    EXPECT_EQ(knobX(), offX);
    clock.advance(Switch::kToggleDuration / 2);
    EXPECT_NEAR(knobX(), (offX + onX) / 2, 1e-6);
    EXPECT_NEAR(trackGreen(), (off.g + on.g) / 2, 1e-6);
    EXPECT_LT(sw->trackView().presentationBackgroundColor().r, off.r);
    clock.advance(Switch::kToggleDuration / 2);
    EXPECT_EQ(knobX(), onX);
    EXPECT_NEAR(trackGreen(), on.g, 1e-9);

    sw->setOn(false, true);
    clock.advance(Switch::kToggleDuration / 4);
    EXPECT_GT(knobX(), offX);
    EXPECT_LT(knobX(), onX);
    sw->setOn(true); // without animation, from where it is: at once
    EXPECT_EQ(knobX(), onX);
    EXPECT_NEAR(trackGreen(), on.g, 1e-9);
}

class SliderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = uitest::makeWindow();
        // 228 wide: the thumb's centre travels 200 points, from x 14 to x 214 of the slider.
        slider = View::make<Slider>(Rect{0, 100, 228, 31});
        window->addSubview(slider);
    }
    std::string value() const { return std::to_string(static_cast<int>(std::lround(slider->value() * 100))); }
    std::shared_ptr<Window> window;
    std::shared_ptr<Slider> slider;
};

TEST_F(SliderTest, DragMovesTheThumbAndReportsInOrder) {
    EventLog<Slider> log(*slider, [this](Slider&) { return value(); });
    window->touchDown({14, 115}); // on the thumb at 0
    window->touchMove({64, 115});
    window->touchMove({114, 120});
    window->touchUp({114, 120});
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_EQ(log.events, (std::vector<std::string>{"down 0", "changed 25", "changed 50", "upInside 50"}));
}

TEST_F(SliderTest, ThumbHeldOffCentreAndClampedAtTheEnds) {
    slider->setValue(0.5f);
    // Held 6 points right of its centre (114): moving 30 moves the value by 30 / 200.
    window->touchDown({120, 115});
    window->touchMove({150, 115});
    EXPECT_FLOAT_EQ(slider->value(), 0.65f);
    window->touchMove({900, 115}); // far beyond: the value stops at the maximum
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    window->touchUp({900, 115});
    // A touch on the track away from the thumb brings the thumb there.
    tap(*window, {64, 115});
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
}

TEST_F(SliderTest, RangeAndNonContinuous) {
    slider->setMinimumValue(10);
    slider->setMaximumValue(20);
    slider->setValue(50);
    EXPECT_FLOAT_EQ(slider->value(), 20);
    slider->setValue(0);
    EXPECT_FLOAT_EQ(slider->value(), 10);
    slider->setValue(std::nanf("")); // e.g. a position divided by an unknown length
    EXPECT_FLOAT_EQ(slider->value(), 10);
    slider->setValue(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(slider->value(), 20);
    slider->setValue(10);
    slider->setContinuous(false);
    EventLog<Slider> log(*slider, nullptr);
    window->touchDown({14, 115});
    window->touchMove({60, 115});
    window->touchMove({114, 115});
    window->touchUp({114, 115});
    EXPECT_FLOAT_EQ(slider->value(), 15);
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "changed", "upInside"}));
}

// A drag on a slider inside a view that pans (the player's seek and volume gestures) moves the
// thumb; the same drag beside the slider is the backdrop's pan.
TEST_F(SliderTest, DragOnTheSliderIsNotTakenByAnAncestorsPan) {
    int pans = 0;
    window->addGestureRecognizer(PanGestureRecognizer::create(nullptr, [&](GestureRecognizer& g) {
        if (g.state() == GestureState::Began) ++pans;
    }));
    window->touchDown({14, 115});
    window->touchMove({64, 115});
    window->touchMove({114, 115});
    window->touchUp({114, 115});
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_EQ(pans, 0);
    window->touchDown({14, 300});
    window->touchMove({114, 300});
    window->touchUp({114, 300});
    EXPECT_EQ(pans, 1);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
}

TEST_F(SliderTest, UprightSliderGrowsUpwards) {
    // 30 wide and 228 high: the thumb's centre travels from y 214 (minimum) up to y 14.
    slider->setVertical(true);
    slider->setFrame({7, 8, 30, 228});
    window->touchDown({22, 8 + 214});
    window->touchMove({22, 8 + 164});
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    window->touchMove({25, 8 + 14});
    window->touchUp({25, 8 + 14});
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_EQ(slider->thumbRect().y(), 0);
}

TEST(SegmentedControlTest, TapSelectsOtherSegments) {
    auto window = uitest::makeWindow();
    auto seg = View::make<SegmentedControl>(std::vector<std::string>{"正在下载", "已完成"});
    seg->setFrame({0, 0, 200, 35});
    seg->setSelectedSegmentIndex(0);
    window->addSubview(seg);
    int changes = 0;
    seg->addTarget(
        nullptr, [&](Control&) { ++changes; }, ControlEvent::ValueChanged);
    tap(*window, {150, 10});
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    tap(*window, {150, 10}); // already selected
    EXPECT_EQ(changes, 1);
    seg->setEnabledForSegmentAtIndex(false, 0);
    tap(*window, {50, 10});
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    // Down on one segment, up on another: nothing.
    seg->setEnabledForSegmentAtIndex(true, 0);
    window->touchDown({50, 10});
    window->touchUp({150, 10});
    EXPECT_EQ(changes, 1);
    seg->setSelectedSegmentIndex(0);
    EXPECT_EQ(changes, 1);
    seg->insertSegmentWithTitle("全部", 0);
    EXPECT_EQ(seg->selectedSegmentIndex(), 1); // the selected segment moved along
    EXPECT_EQ(seg->titleForSegmentAtIndex(2), "已完成");
}

TEST(ActivityIndicatorTest, HiddenWhenStoppedTurnsOnTheClock) {
    support::ManualClock clock;
    auto spinner = View::make<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(spinner->frame().size, (Size{20, 20}));
    EXPECT_TRUE(spinner->hidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->hidden());
    int before = spinner->phase();
    clock.advance(ActivityIndicatorView::kStepInterval * 3 + 0.001);
    EXPECT_EQ(spinner->phase(), (before + 3) % 12);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->hidden());
    EXPECT_FALSE(spinner->isAnimating());
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->hidden());
    int stopped = spinner->phase();
    clock.advance(1);
    EXPECT_EQ(spinner->phase(), stopped);
}

TEST(PageControlTest, TapsStepOnePageWithinRange) {
    auto window = uitest::makeWindow();
    auto pages = View::make<PageControl>(Rect{0, 0, 320, 37});
    pages->setNumberOfPages(3);
    window->addSubview(pages);
    int changes = 0;
    pages->addTarget(
        nullptr, [&](Control&) { ++changes; }, ControlEvent::ValueChanged);
    tap(*window, {300, 18});
    tap(*window, {300, 18});
    tap(*window, {300, 18}); // already the last page
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(changes, 2);
    tap(*window, {10, 18});
    EXPECT_EQ(pages->currentPage(), 1);
    pages->setNumberOfPages(1);
    EXPECT_EQ(pages->currentPage(), 0);
    pages->setHidesForSinglePage(true);
    EXPECT_TRUE(pages->hidden());
    pages->setNumberOfPages(2);
    EXPECT_FALSE(pages->hidden());
}

} // namespace
