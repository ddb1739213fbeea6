#include "playback/PlayerControlsMath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace player_controls;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(PlayerControlsMath, FirstMoveDecidesTheGesture) {
    struct Case {
        double dx, dy;
        Gesture expected;
    } cases[] = {
        {5, 3, Gesture::Progress}, {-5, 3, Gesture::Progress}, {5, -4.9, Gesture::Progress},
        {3, 5, Gesture::Volume},   {3, -5, Gesture::Volume},   {4, 4, Gesture::Volume}, // a tie is volume
        {0, 0, Gesture::Volume},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(c.dx, c.dy), c.expected) << c.dx << "," << c.dy;
}

TEST(PlayerControlsMath, VolumeMovesOneStepPerEventAndStaysInRange) {
    EXPECT_DOUBLE_EQ(volumeStepForMove(40), -0.02); // finger down, however far
    EXPECT_DOUBLE_EQ(volumeStepForMove(0.5), -0.02);
    EXPECT_DOUBLE_EQ(volumeStepForMove(-40), 0.02);
    EXPECT_DOUBLE_EQ(volumeStepForMove(0), 0.02);

    EXPECT_NEAR(steppedVolume(0.5, -0.02), 0.48, 1e-12);
    EXPECT_DOUBLE_EQ(steppedVolume(0.01, -0.02), 0);
    EXPECT_DOUBLE_EQ(steppedVolume(0.99, 0.02), 1);
}

TEST(PlayerControlsMath, HorizontalDragMovesTheSliderByTwentyThousandthsPerPoint) {
    EXPECT_NEAR(draggedProgress(0.5, 100, 10), 0.505, 1e-12);
    EXPECT_NEAR(draggedProgress(0.5, -100, 10), 0.495, 1e-12);
    EXPECT_NEAR(draggedProgress(0, 20000, 0), 1, 1e-12); // a full sweep
    // More vertical than horizontal, or as much: nothing moves.
    EXPECT_DOUBLE_EQ(draggedProgress(0.5, 10, 100), 0.5);
    EXPECT_DOUBLE_EQ(draggedProgress(0.5, 10, -10), 0.5);
    // The ends hold.
    EXPECT_DOUBLE_EQ(draggedProgress(0.999, 100, 0), 1);
    EXPECT_DOUBLE_EQ(draggedProgress(0.001, -100, 0), 0);
}

TEST(PlayerControlsMath, SliderValueNeedsAUsableLength) {
    EXPECT_DOUBLE_EQ(sliderValueFor(600, 2400), 0.25);
    EXPECT_DOUBLE_EQ(sliderValueFor(3000, 2400), 1);
    for (double length : {0.0, -5.0, kNaN, kInf}) EXPECT_DOUBLE_EQ(sliderValueFor(10, length), 0) << length;
    EXPECT_DOUBLE_EQ(sliderValueFor(kNaN, 100), 0);
}

TEST(PlayerControlsMath, SeekTargets) {
    struct Case {
        double length, item, value;
        std::int64_t expected;
        const char* why;
    } cases[] = {
        {2400, 2400, 0.25, 600, "a plain target"},
        {400, 400, 0.5, 200, "the middle"},
        {90.5, 90.5, 0.333, 30, "whole seconds, truncated"},
        {100, 100, 0.995, 98, "the last second is pulled back to two before the end"},
        {100, 100, 1.0, 98, "the very end too"},
        {100, 100, 0.985, 98, "never beyond two seconds before the end"},
        {100, 100, 0, 0, "the start"},
        {1.5, 1.5, 0.9, 0, "a programme shorter than two seconds starts over"},
        {0, 0, 0.5, 0, "length not known yet"},
        {-10, -10, 0.5, 0, "a negative length"},
        {kNaN, kNaN, 0.5, 0, "an indefinite length"},
        {kInf, kInf, 0.5, 0, "an endless stream"},
        {100, 100, kNaN, 0, "no slider value"},
        {100, 0, 0.5, 50, "an item length not set means one item"},
        {300, 100, 0.5, 50, "the position inside the item that holds the target"},
        {300, 100, 0.6667, 98, "the last second of an inner item"},
    };
    for (const auto& c : cases) EXPECT_EQ(seekSeconds(c.length, c.item, c.value), c.expected) << c.why;
}
