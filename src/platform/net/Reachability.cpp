/*
 * Reports network reachability from GIO's default network monitor, which a forced status
 * overrides. The monitor's state maps to NotReachable when no network is available, to
 * ReachableViaWWAN when the network is metered, and to ReachableViaWiFi otherwise. Monitor
 * signals, forceStatus and clearForcedStatus all lead to statusMayHaveChanged on the main thread,
 * which compares against the last reported status and, on a change, calls the observers and posts
 * a notification. A single mutex guards the state that these paths share.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"

#include <gio/gio.h>
#include <map>
#include <mutex>
#include <optional>

namespace platform::net {

struct Reachability::State {
    mutable std::mutex mutex;
    GNetworkMonitor* monitor = nullptr;
    std::optional<NetworkStatus> forced;
    // Set in the constructor to the monitor's status at that moment, so only later changes are
    // reported.
    NetworkStatus lastReported = NetworkStatus::NotReachable;
    bool notifying = false;
    // Keyed by increasing tokens, so observers are called in the order they subscribed.
    std::map<int, std::function<void(NetworkStatus)>> observers;
    int nextToken = 1;
};

Reachability& Reachability::shared() {
    static Reachability* instance = new Reachability;
    return *instance;
}

Reachability::Reachability() : state_(std::make_unique<State>()) {
    state_->monitor = g_network_monitor_get_default();
    state_->lastReported = monitoredStatus();
}

NetworkStatus Reachability::monitoredStatus() const {
    GNetworkMonitor* m = state_->monitor;
    // Without a monitor the network always counts as unreachable.
    if (!m || !g_network_monitor_get_network_available(m)) return NetworkStatus::NotReachable;
    return g_network_monitor_get_network_metered(m) ? NetworkStatus::ReachableViaWWAN
                                                    : NetworkStatus::ReachableViaWiFi;
}

NetworkStatus Reachability::currentStatus() const {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->forced) return *state_->forced;
    }
    return monitoredStatus();
}

NetworkStatus Reachability::internetStatus() const {
    return currentStatus();
}

NetworkStatus Reachability::localWiFiStatus() const {
    // A WWAN status reads as NotReachable here.
    return currentStatus() == NetworkStatus::ReachableViaWiFi ? NetworkStatus::ReachableViaWiFi
                                                              : NetworkStatus::NotReachable;
}

void Reachability::startNotifier() {
    {
        std::lock_guard lock(state_->mutex);
        // Repeated calls are no-ops, and without a monitor no signals are connected.
        if (state_->notifying || !state_->monitor) return;
        state_->notifying = true;
    }
    // The monitor signals on the context it was made on; observers always run on the main thread.
    auto networkChanged = +[](GNetworkMonitor*, gboolean, gpointer self) {
        dispatch::async([self] { static_cast<Reachability*>(self)->statusMayHaveChanged(); });
    };
    auto meteredChanged = +[](GObject*, GParamSpec*, gpointer self) {
        dispatch::async([self] { static_cast<Reachability*>(self)->statusMayHaveChanged(); });
    };
    g_signal_connect(state_->monitor, "network-changed", G_CALLBACK(networkChanged), this);
    g_signal_connect(state_->monitor, "notify::network-metered", G_CALLBACK(meteredChanged), this);
}

Subscription Reachability::observe(std::function<void(NetworkStatus)> fn) {
    std::lock_guard lock(state_->mutex);
    const int token = state_->nextToken++;
    state_->observers.emplace(token, std::move(fn));
    // The monitor lives as long as the process.
    return Subscription([this, token] {
        std::lock_guard lock(state_->mutex);
        state_->observers.erase(token);
    });
}

void Reachability::forceStatus(NetworkStatus s) {
    {
        std::lock_guard lock(state_->mutex);
        state_->forced = s;
    }
    // On the main thread observers are called before this returns; elsewhere they are called
    // later, from the main queue.
    if (MainLoop::isMainThread())
        statusMayHaveChanged();
    else
        dispatch::async([this] { statusMayHaveChanged(); });
}

void Reachability::clearForcedStatus() {
    {
        std::lock_guard lock(state_->mutex);
        state_->forced.reset();
    }
    if (MainLoop::isMainThread())
        statusMayHaveChanged();
    else
        dispatch::async([this] { statusMayHaveChanged(); });
}

void Reachability::statusMayHaveChanged() {
    // Read before taking the lock, since currentStatus takes the same non-recursive mutex.
    const NetworkStatus now = currentStatus();
    std::vector<int> tokens;
    {
        std::lock_guard lock(state_->mutex);
        // An unchanged status, including one forced to its current value, reports nothing.
        if (now == state_->lastReported) return;
        state_->lastReported = now;
        for (const auto& entry : state_->observers)
            tokens.push_back(entry.first);
    }
    // An observer may end another's subscription (its owner goes): that one is not called any more.
    for (int token : tokens) {
        // Each observer is looked up again and called outside the lock, so it may subscribe or
        // unsubscribe without deadlock.
        std::function<void(NetworkStatus)> fn;
        {
            std::lock_guard lock(state_->mutex);
            auto it = state_->observers.find(token);
            if (it == state_->observers.end()) continue;
            fn = it->second;
        }
        fn(now);
    }
    // Posted after every observer has run, with the status as its integer value.
    NotificationCenter::defaultCenter().post("kReachabilityChangedNotification", this,
                                             {{"status", static_cast<int>(now)}});
}

} // namespace platform::net
