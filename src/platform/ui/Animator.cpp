#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {

// A cubic Bézier timing curve from (0, 0) to (1, 1) through the control points (x1, y1), (x2, y2).
double bezier(double x1, double y1, double x2, double y2, double t) {
    auto at = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Find s with x(s) = t by bisection: x grows with s on these curves.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        double x = at(x1, x2, s);
        if (std::abs(x - t) < 1e-9) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return at(y1, y2, s);
}

struct Group {
    std::function<void(bool)> completion;
    bool cut = false; // a later change took one of its values over
};

struct Track {
    Animator::Value from, to;
    double start = 0, duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::shared_ptr<Group> group;
    double end() const { return start + duration; }
};

struct Entry {
    std::weak_ptr<View> view;
    std::array<std::optional<Track>, kAnimatedPropertyCount> tracks;
};

struct Recorded {
    const View* key;
    std::weak_ptr<View> view;
    AnimatedProperty property;
    Animator::Value from;
};

struct Transaction {
    AnimationOptions options;
    bool animated = true;
    std::vector<Recorded> changes;
};

// The animations of the process: they run on the main run loop, as the timers do.
struct State {
    std::unordered_map<const View*, Entry> entries;
    std::vector<Transaction> stack;
    RepeatingTimer frames;
};

State& state() {
    // Never destroyed: views and timers may still call in while the process ends.
    static State* s = new State;
    return *s;
}

size_t slot(AnimatedProperty p) {
    return static_cast<size_t>(p);
}

Animator::Value modelValue(const View& v, AnimatedProperty p) {
    switch (p) {
    case AnimatedProperty::Frame:
        return animationValue(v.frame());
    case AnimatedProperty::BoundsOrigin:
        return animationValue(v.bounds().origin);
    case AnimatedProperty::Alpha:
        return animationValue(v.alpha());
    case AnimatedProperty::BackgroundColor:
        return animationValue(v.backgroundColor());
    }
    return {};
}

// What leaves the table of animations is destroyed only after the table is consistent again: a
// completion that goes with it may hold the last reference to views, whose ends call back in.
using EntryNode = std::unordered_map<const View*, Entry>::node_type;

void endTrack(const View* key, AnimatedProperty p) {
    auto& s = state();
    auto it = s.entries.find(key);
    if (it == s.entries.end()) return;
    auto& track = it->second.tracks[slot(p)];
    if (!track) return;
    track->group->cut = true;
    std::optional<Track> gone = std::exchange(track, std::nullopt);
    EntryNode node;
    if (std::none_of(it->second.tracks.begin(), it->second.tracks.end(),
                     [](auto& t) { return t.has_value(); }))
        node = s.entries.extract(it);
}

// One frame: drops the animations that have ended and redraws the views that move.
void step() {
    auto& s = state();
    const double now = Clock::now();
    std::vector<std::shared_ptr<View>> redraw;
    std::vector<Track> ended;
    std::vector<EntryNode> gone;
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        bool running = false;
        for (auto& t : it->second.tracks) {
            if (t && now >= t->end()) ended.push_back(*std::exchange(t, std::nullopt));
            running = running || t.has_value();
        }
        if (auto v = it->second.view.lock()) redraw.push_back(std::move(v));
        auto next = std::next(it);
        if (!running) gone.push_back(s.entries.extract(it));
        it = next;
    }
    if (s.entries.empty()) s.frames.cancel();
    for (auto& v : redraw)
        v->setNeedsDisplay();
}

} // namespace

double animationProgress(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::EaseInOut:
        return bezier(0.42, 0, 0.58, 1, t);
    case AnimationCurve::EaseIn:
        return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut:
        return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::Linear:
        return t;
    }
    return t;
}

void Animator::animate(const AnimationOptions& options, const std::function<void()>& changes,
                       std::function<void(bool)> completion) {
    TAVEX_CHECK_MAIN_THREAD();
    auto& s = state();
    const double duration = std::max(0.0, options.duration);
    const double delay = std::max(0.0, options.delay);
    s.stack.push_back({options, duration > 0, {}});
    if (changes) changes();
    Transaction tx = std::move(s.stack.back());
    s.stack.pop_back();

    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    const double now = Clock::now();
    for (auto& r : tx.changes) {
        auto view = r.view.lock();
        if (!view) continue;
        Value to = modelValue(*view, r.property);
        if (to == r.from) {
            endTrack(r.key, r.property);
            continue;
        }
        auto& entry = s.entries[r.key];
        entry.view = view;
        auto& track = entry.tracks[slot(r.property)];
        std::optional<Track> replaced =
            std::exchange(track, Track{r.from, to, now + delay, duration, options.curve, group});
        if (replaced) replaced->group->cut = true;
        view->setNeedsDisplay();
    }
    // Restarted rather than kept: a test's clock may have dropped the timer of an earlier one.
    if (!s.entries.empty()) s.frames.start(kFrameInterval, step);
    if (group->completion)
        dispatch::after(delay + duration, [group] {
            auto done = std::move(group->completion);
            done(!group->cut);
        });
}

void Animator::performWithoutAnimation(const std::function<void()>& changes) {
    auto& s = state();
    s.stack.push_back({{}, false, {}});
    if (changes) changes();
    s.stack.pop_back();
}

bool Animator::watching() {
    auto& s = state();
    return !s.stack.empty() || !s.entries.empty();
}

void Animator::willChange(View& view, AnimatedProperty p, const Value& shown) {
    auto& s = state();
    if (s.stack.empty() || !s.stack.back().animated) return endTrack(&view, p);
    auto& changes = s.stack.back().changes;
    for (auto& r : changes)
        if (r.key == &view && r.property == p) return; // the first change knows where it starts
    changes.push_back({&view, view.weak_from_this(), p, shown});
}

std::optional<Animator::Value> Animator::presented(const View& view, AnimatedProperty p) {
    auto& s = state();
    if (s.entries.empty()) return std::nullopt;
    auto it = s.entries.find(&view);
    if (it == s.entries.end()) return std::nullopt;
    const auto& track = it->second.tracks[slot(p)];
    if (!track) return std::nullopt;
    const double now = Clock::now();
    if (now >= track->end()) return std::nullopt;
    if (now <= track->start) return track->from;
    const double f = animationProgress(track->curve, (now - track->start) / track->duration);
    Value v;
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = track->from[i] + (track->to[i] - track->from[i]) * f;
    return v;
}

void Animator::viewDestroyed(const View* view) {
    // Every view's end reads the table, also when nothing animates: a view let go on another
    // thread would race the main thread's animations.
    TAVEX_CHECK_MAIN_THREAD();
    auto& s = state();
    if (s.entries.empty()) return;
    EntryNode node = s.entries.extract(view);
}

void Animator::removeAnimations(const View& view) {
    TAVEX_CHECK_MAIN_THREAD();
    for (size_t i = 0; i < kAnimatedPropertyCount; ++i)
        endTrack(&view, static_cast<AnimatedProperty>(i));
}

bool Animator::isAnimating(const View& view) {
    for (size_t i = 0; i < kAnimatedPropertyCount; ++i)
        if (presented(view, static_cast<AnimatedProperty>(i))) return true;
    return false;
}

std::size_t Animator::animatingViewCount() {
    auto& s = state();
    const double now = Clock::now();
    return static_cast<size_t>(std::count_if(s.entries.begin(), s.entries.end(), [&](auto& e) {
        return std::any_of(e.second.tracks.begin(), e.second.tracks.end(),
                           [&](auto& t) { return t && now < t->end(); });
    }));
}

} // namespace platform::ui
