/*
 * Pure arithmetic for the touch controls: drag direction, slider movement, volume steps and where
 * a seek lands in its item.
 */
#include "playback/PlayerControlsMath.h"

#include <algorithm>
#include <cmath>

namespace player_controls {

namespace {
// NaN, which std::clamp would pass through, becomes 0.
double clampUnit(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}
} // namespace

Gesture classify(double dx, double dy) {
    return std::fabs(dx) > std::fabs(dy) ? Gesture::Progress : Gesture::Volume;
}

double volumeStepForMove(double dy) {
    return dy > 0 ? -kVolumeStep : kVolumeStep;
}

double draggedProgress(double value, double dx, double dy) {
    if (!(std::fabs(dx) > std::fabs(dy))) return value;
    const double delta = std::fabs(dx) * kProgressPerPoint;
    return clampUnit(dx > 0 ? value + delta : value - delta);
}

// With items of 100 s, target 250 gives ceil(2.5)=3, start 200, result 50; target 200 gives start
// 100, result 100, the end of item two.
std::int64_t positionInItem(double target, double itemLength) {
    if (!std::isfinite(target) || target <= 0) return 0;
    double itemStart = 0;
    if (std::isfinite(itemLength) && itemLength > 0)
        itemStart = (std::max(1.0, std::ceil(target / itemLength)) - 1) * itemLength;
    return static_cast<std::int64_t>(target - itemStart);
}

} // namespace player_controls
