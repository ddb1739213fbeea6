/*
 * Keeps the observer plumbing every engine shares. Each periodic time observer is owned by its
 * Subscription and only weakly listed here, so ending the subscription frees it, and its timer
 * calls fn only while ticking(). Frame observers are kept by id and copied before each
 * notification. close() and the destructor cancel every timer still alive.
 */
#include "platform/media/Player.h"

#include <algorithm>

#include "platform/foundation/Timer.h"

namespace platform::media {

struct Player::TimeObserver {
    RepeatingTimer timer;
    std::function<void(double)> fn;
};

Player::~Player() {
    // Subscriptions can outlive the player, so their timers are stopped here rather than left
    // firing.
    for (auto& weak : timeObservers_)
        if (auto o = weak.lock()) o->timer.cancel();
}

void Player::close() {
    for (auto& weak : timeObservers_)
        if (auto o = weak.lock()) o->timer.cancel();
    timeObservers_.clear();
    frameObservers_.clear();
}

bool Player::ticking() const {
    auto item = currentItem();
    return rate() != 0 && item && item->status() == PlayerItemStatus::ReadyToPlay;
}

Subscription Player::addPeriodicTimeObserver(double interval, std::function<void(double)> fn) {
    auto observer = std::make_shared<TimeObserver>();
    observer->fn = std::move(fn);
    std::weak_ptr<TimeObserver> weakObserver = observer;
    // Both captures are weak, so the timer's callback keeps neither the player nor its own
    // observer alive.
    observer->timer.start(interval, [weakPlayer = weak_from_this(), weakObserver] {
        auto self = weakPlayer.lock();
        auto o = weakObserver.lock();
        if (self && o && self->ticking()) o->fn(self->currentTime());
    });
    // Expired entries are pruned only here, on each new registration.
    std::erase_if(timeObservers_, [](const auto& w) { return w.expired(); });
    timeObservers_.push_back(observer);
    // The subscription owns the observer: ending it stops the timer.
    return Subscription([observer]() mutable {
        observer->timer.cancel();
        observer.reset();
    });
}

void Player::notifyTimeObservers() {
    // The shared copies keep observers alive while an earlier fn ends a later subscription.
    std::vector<std::shared_ptr<TimeObserver>> live;
    for (auto& w : timeObservers_)
        if (auto o = w.lock(); o && o->timer.isActive()) live.push_back(o);
    for (auto& o : live)
        if (o->timer.isActive()) o->fn(currentTime());
}

Subscription Player::observeVideoFrames(std::function<void()> fn) {
    int id = nextFrameObserver_++;
    frameObservers_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(fn)));
    return Subscription([weak = weak_from_this(), id] {
        if (auto self = weak.lock())
            std::erase_if(self->frameObservers_, [id](const auto& p) { return p.first == id; });
    });
}

void Player::notifyVideoFrame() {
    // Iterates a copy of the shared functions, so a handler can end any subscription, its own
    // included, while the loop runs.
    auto copy = frameObservers_;
    for (auto& [id, fn] : copy)
        (*fn)();
}

} // namespace platform::media
