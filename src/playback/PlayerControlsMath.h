// The arithmetic behind the player's hands-on controls: which way a drag goes, how far a
// horizontal drag moves the position, the volume steps and where in its item a seek lands. Pure
// functions, so the rules can be checked without a screen.
#pragma once
#include <cstdint>

namespace player_controls {

// What a touch on the picture is doing; the values are those the player keeps in `gestureType`.
enum class Gesture : std::int64_t { None = 0, Volume = 1, Progress = 3 };

// The bars' offsets while hidden: the top bar leaves upwards, the bottom bar downwards.
inline constexpr double kTopBarHiddenOffset = -64;
inline constexpr double kBottomBarHiddenOffset = 52;
// How long the bars take to slide, and how long they stay after being shown.
inline constexpr double kBarAnimationSeconds = 0.25;
inline constexpr double kBarAutoHideSeconds = 5.0;
// One vertical move event changes the volume by this much.
inline constexpr double kVolumeStep = 0.02;
// Slider fraction per point of horizontal movement: a full sweep takes 20,000 points.
inline constexpr double kProgressPerPoint = 0.00005;

// The first move of a touch decides its gesture: mostly vertical (ties included) is volume.
Gesture classify(double dx, double dy);

// The volume change of one vertical move: a finger moving down lowers it.
double volumeStepForMove(double dy);

// The slider value after one move of a progress gesture, or `value` unchanged when the move is more
// vertical than horizontal. Kept within [0, 1].
double draggedProgress(double value, double dx, double dy);

// Seconds from the start of the item that holds `target`, for a programme played as items of
// `itemLength` seconds each (one item when that length is not usable). Never negative.
std::int64_t positionInItem(double target, double itemLength);

} // namespace player_controls
