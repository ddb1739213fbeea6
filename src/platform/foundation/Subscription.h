// A registration with a notifier (the notification centre, reachability, a scroll view) that ends
// when this object goes: held as a member, the observer dies with its owner and may capture `this`.
#pragma once
#include <functional>
#include <utility>

namespace platform {

class Subscription {
  public:
    Subscription() = default;
    // `cancel` ends the registration; it must be safe to run after the notifier itself is gone.
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto fn = std::exchange(cancel_, nullptr)) fn();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

} // namespace platform
