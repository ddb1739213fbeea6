#include "playback/PlayerControlsMath.h"

#include <algorithm>
#include <cmath>

namespace player_controls {

namespace {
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

double steppedVolume(double volume, double step) {
    return clampUnit(volume + step);
}

double draggedProgress(double value, double dx, double dy) {
    if (!(std::fabs(dx) > std::fabs(dy))) return value;
    const double delta = std::fabs(dx) * kProgressPerPoint;
    return clampUnit(dx > 0 ? value + delta : value - delta);
}

bool usableLength(double seconds) {
    return std::isfinite(seconds) && seconds > 0;
}

double sliderValueFor(double position, double length) {
    if (!usableLength(length) || !std::isfinite(position)) return 0;
    return clampUnit(position / length);
}

std::int64_t seekSeconds(double length, double itemLength, double value) {
    if (!usableLength(length)) return 0;
    // The engine sets both lengths together; an item length it has not set means one item.
    const double item = usableLength(itemLength) ? itemLength : length;
    double target = std::floor(length * clampUnit(value));
    const double index = std::max(1.0, std::ceil(target / item));
    const double itemStart = (index - 1) * item;
    if (itemStart + item - target < 1.0) target = itemStart + item - 2.0;
    target = std::clamp(target, 0.0, std::max(0.0, length - 2.0));
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(target - itemStart));
}

} // namespace player_controls
