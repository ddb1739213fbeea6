#include "platform/net/Reachability.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

using platform::net::NetworkStatus;
using platform::net::Reachability;

namespace {

TEST(Reachability, ForcedStatusDrivesChecksObserversAndTheNotification) {
    auto& r = Reachability::shared();
    r.startNotifier();
    r.forceStatus(NetworkStatus::NotReachable); // a known start, whatever this machine has
    std::vector<NetworkStatus> seen;
    auto observer = r.observe([&](NetworkStatus s) { seen.push_back(s); });
    int posted = 0;
    auto note = platform::NotificationCenter::defaultCenter().observe(
        "kReachabilityChangedNotification", nullptr, [&](const platform::Notification&) { ++posted; });

    struct Case {
        NetworkStatus forced;
        NetworkStatus wifiCheck;
    };
    const Case cases[] = {
        {NetworkStatus::ReachableViaWWAN, NetworkStatus::NotReachable},
        {NetworkStatus::ReachableViaWWAN, NetworkStatus::NotReachable}, // same again: no report
        {NetworkStatus::ReachableViaWiFi, NetworkStatus::ReachableViaWiFi},
        {NetworkStatus::NotReachable, NetworkStatus::NotReachable},
    };
    for (const auto& c : cases) {
        r.forceStatus(c.forced);
        EXPECT_EQ(r.currentStatus(), c.forced);
        EXPECT_EQ(r.internetStatus(), c.forced);
        EXPECT_EQ(r.localWiFiStatus(), c.wifiCheck);
    }
    EXPECT_EQ(seen,
              (std::vector<NetworkStatus>{NetworkStatus::ReachableViaWWAN, NetworkStatus::ReachableViaWiFi,
                                          NetworkStatus::NotReachable}));
    EXPECT_EQ(posted, 3);

    observer.cancel();
    r.clearForcedStatus();
    EXPECT_EQ(r.currentStatus(), r.monitoredStatus());
    EXPECT_EQ(seen.size(), 3u);
}

// An observer whose owner goes while another observer of the same change runs is not called.
TEST(Reachability, ObserverEndedDuringAReportIsNotCalled) {
    auto& r = Reachability::shared();
    r.forceStatus(NetworkStatus::NotReachable);
    struct Owner {
        int calls = 0;
        platform::Subscription sub;
    };
    auto second = std::make_unique<Owner>();
    auto first = r.observe([&](NetworkStatus) { second.reset(); });
    second->sub = r.observe([owner = second.get()](NetworkStatus) { ++owner->calls; });
    r.forceStatus(NetworkStatus::ReachableViaWiFi);
    EXPECT_EQ(second, nullptr);
    r.clearForcedStatus();
}

} // namespace

// GIO's own monitors keep their routes in this base class; its header is not installed, but its
// functions are exported, which lets a test change what the monitor sees without touching the host.
extern "C" {
void g_network_monitor_base_add_network(GObject* monitor, GInetAddressMask* network);
void g_network_monitor_base_set_networks(GObject* monitor, GInetAddressMask** networks, gint length);
}

namespace {

// The machine's state changes under the monitor: its known routes are replaced in-process.
TEST(Reachability, MonitorChangesReachObserversOnTheMainThread) {
    auto& r = Reachability::shared();
    r.clearForcedStatus();
    r.startNotifier();
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    const GType baseType = g_type_from_name("GNetworkMonitorBase");
    if (!baseType || !G_TYPE_CHECK_INSTANCE_TYPE(monitor, baseType))
        GTEST_SKIP() << "the network monitor cannot be driven here";
    auto* base = G_OBJECT(monitor);

    std::vector<std::pair<NetworkStatus, bool>> seen;
    auto observer =
        r.observe([&](NetworkStatus s) { seen.emplace_back(s, platform::MainLoop::isMainThread()); });

    // Only a local network left, no default route.
    GInetAddressMask* local = g_inet_address_mask_new_from_string("10.0.0.0/8", nullptr);
    g_network_monitor_base_set_networks(base, &local, 1);
    g_object_unref(local);
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return !seen.empty(); }, 2));
    EXPECT_EQ(seen.back(), std::make_pair(NetworkStatus::NotReachable, true));
    EXPECT_EQ(r.localWiFiStatus(), NetworkStatus::NotReachable);

    GInetAddressMask* everywhere = g_inet_address_mask_new_from_string("0.0.0.0/0", nullptr);
    g_network_monitor_base_add_network(base, everywhere);
    g_object_unref(everywhere);
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return seen.size() >= 2; }, 2));
    EXPECT_EQ(seen.back(), std::make_pair(NetworkStatus::ReachableViaWiFi, true)); // unmetered
    EXPECT_EQ(r.internetStatus(), NetworkStatus::ReachableViaWiFi);

    // A forced state hides what the monitor says.
    r.forceStatus(NetworkStatus::ReachableViaWWAN);
    local = g_inet_address_mask_new_from_string("10.0.0.0/8", nullptr);
    g_network_monitor_base_set_networks(base, &local, 1);
    g_object_unref(local);
    platform::MainLoop::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(r.currentStatus(), NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(seen.back().first, NetworkStatus::ReachableViaWWAN);
    observer.cancel();
    r.clearForcedStatus();
    everywhere = g_inet_address_mask_new_from_string("0.0.0.0/0", nullptr);
    g_network_monitor_base_add_network(base, everywhere);
    g_object_unref(everywhere);
}

} // namespace
