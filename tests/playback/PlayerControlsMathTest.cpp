/*
 * Checks the plain arithmetic behind the player's touch controls, with no player or clock
 * involved. It covers which way the first move of a drag sends the gesture, the fixed volume step
 * per move and how a horizontal move shifts the progress slider. It also covers where a target
 * time falls inside the item that holds it.
 */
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
    // Progress wins only when the horizontal move is strictly larger in size than the vertical
    // one, so 5,-4.9 is progress while 4,4 and 0,0 are volume.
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

TEST(PlayerControlsMath, VolumeMovesOneStepPerEventWhateverTheDistance) {
    // Only the sign of dy counts: any positive dy lowers by 0.02, and zero or negative raises by
    // 0.02.
    EXPECT_DOUBLE_EQ(volumeStepForMove(40), -0.02); // finger down
    EXPECT_DOUBLE_EQ(volumeStepForMove(0.5), -0.02);
    EXPECT_DOUBLE_EQ(volumeStepForMove(-40), 0.02);
    EXPECT_DOUBLE_EQ(volumeStepForMove(0), 0.02);
}

TEST(PlayerControlsMath, HorizontalDragMovesTheSliderByTwentyThousandthsPerPoint) {
    // 0.5 + 100/20000 = 0.505; the move counts because the vertical 10 is smaller than the
    // horizontal 100.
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

TEST(PlayerControlsMath, PositionInsideTheItemThatHoldsTheTarget) {
    // The result is the target modulo the item length, cut to whole seconds, but an exact multiple
    // gives a full item, so 200 in 100 is 100 while 201 is 1.
    struct Case {
        double target, item;
        std::int64_t expected;
    } cases[] = {
        {600, 2400, 600}, {98, 100, 98},   {100, 100, 100}, // one item
        {150, 100, 50},   {200, 100, 100}, {201, 100, 1},   // later items
        {37.9, 100, 37},  {50, 0, 50},     {50, kNaN, 50},  // an item length not set means one item
        {0, 100, 0},      {-3, 100, 0},    {kNaN, 100, 0},  {kInf, 100, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(positionInItem(c.target, c.item), c.expected) << c.target << " in " << c.item;
}
