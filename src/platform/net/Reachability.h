// Network state from GLib's network monitor (metered counts as mobile data), with change
// notifications on the main loop and an override that forces a state.
#pragma once
#include <functional>
#include <memory>

#include "platform/foundation/Subscription.h"

namespace platform::net {

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

class Reachability {
  public:
    static Reachability& shared();

    NetworkStatus currentStatus() const;
    // One-shot checks as the Wi-Fi policy uses them.
    NetworkStatus internetStatus() const;
    NetworkStatus localWiFiStatus() const; // WiFi when the current status is WiFi, else NotReachable

    // Starts watching; each change calls the observers on the main thread and posts the
    // notification "kReachabilityChangedNotification".
    void startNotifier();
    [[nodiscard]] Subscription observe(std::function<void(NetworkStatus)> fn);

    // Forces a state (tests, and the person running the program); nullopt-like reset with clear.
    void forceStatus(NetworkStatus s);
    void clearForcedStatus();

    // The state the machine's interfaces report, ignoring any forced state.
    NetworkStatus monitoredStatus() const;

  private:
    Reachability();
    void statusMayHaveChanged(); // main thread
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::net
