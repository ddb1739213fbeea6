// The arithmetic behind the player's hands-on controls: which way a drag goes, how far a
// horizontal drag moves the position, the volume steps and where a seek lands. Pure functions, so
// the rules can be checked without a screen.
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

// The output volume after adding `step`, kept within [0, 1].
double steppedVolume(double volume, double step);

// The slider value after one move of a progress gesture, or `value` unchanged when the move is more
// vertical than horizontal. Kept within [0, 1].
double draggedProgress(double value, double dx, double dy);

// Whether a programme length can be divided by: finite and above 0.
bool usableLength(double seconds);

// The slider value for `position` seconds of a programme `length` long; 0 when the length is not
// usable.
double sliderValueFor(double position, double length);

// Where a seek to slider `value` goes, in whole seconds from the start of the item that holds the
// target. The target is floor(length × value); a target in the item's last second is pulled back to
// two seconds before its end; the result stays within [0, max(0, length − 2)] and is 0 while the
// length is not usable.
std::int64_t seekSeconds(double length, double itemLength, double value);

} // namespace player_controls
