// View animation on the run loop's clock. The changes made inside View::animate are recorded per
// view and property as a value on screen (from) and the new model value (to); the model takes the
// new value at once, so layout and hit testing see where things end, while the renderer draws the
// presentation value, interpolated along the animation's curve at the clock's time. A new
// animation of a property starts from what is on screen; setting a property without animation
// ends its running animation. One frame timer redraws the animated views while anything moves.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <optional>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// How far along its way (0..1) a value is at the fraction `t` (0..1) of its time.
double animationProgress(AnimationCurve curve, double t);

enum class AnimatedProperty { Frame, BoundsOrigin, Alpha, BackgroundColor };
inline constexpr std::size_t kAnimatedPropertyCount = 4;

struct AnimationOptions {
    double duration = 0;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
};

class Animator {
  public:
    // One frame of motion on the Clock.
    static constexpr double kFrameInterval = 1.0 / 60;
    // A property's value as numbers that interpolate one by one (a colour premultiplied).
    using Value = std::array<double, 4>;

    // Runs `changes` and animates what they changed; `completion` runs once the animation has
    // ended (after delay + duration), with false when a later change took one of its values over.
    static void animate(const AnimationOptions& options, const std::function<void()>& changes,
                        std::function<void(bool)> completion);
    // Runs `changes` without animation, also inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& changes);

    // --- for View: called before a property's model value changes, with what shows now.
    static void willChange(View& view, AnimatedProperty p, const Value& shown);
    // The value on screen while `p` of `view` animates; nothing when it shows its model value.
    static std::optional<Value> presented(const View& view, AnimatedProperty p);
    static void viewDestroyed(const View* view);
    // Ends the animations of `view` (its subtree not included): it shows its model values at once.
    static void removeAnimations(const View& view);

    // Whether views need to tell the animator of their changes (a block records, or something
    // animates): false almost always, which keeps setting a frame cheap.
    static bool watching();

    static bool isAnimating(const View& view);
    // Views with a running animation (its delay included).
    static std::size_t animatingViewCount();
};

// Values of the view's animated properties as the animator keeps them.
inline Animator::Value animationValue(Rect r) {
    return {r.x(), r.y(), r.width(), r.height()};
}
inline Animator::Value animationValue(Point p) {
    return {p.x, p.y, 0, 0};
}
inline Animator::Value animationValue(double a) {
    return {a, 0, 0, 0};
}
// Premultiplied, so that a fade from clear to a colour does not pass through black.
inline Animator::Value animationValue(Color c) {
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}
inline Rect animatedRect(const Animator::Value& v) {
    return Rect(v[0], v[1], v[2], v[3]);
}
inline Point animatedPoint(const Animator::Value& v) {
    return {v[0], v[1]};
}
inline Color animatedColor(const Animator::Value& v) {
    if (v[3] <= 0) return Color::clear();
    return Color::rgba(v[0] / v[3], v[1] / v[3], v[2] / v[3], v[3]);
}

} // namespace platform::ui
