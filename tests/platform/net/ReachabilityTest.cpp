#include "platform/net/Reachability.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using platform::net::NetworkStatus;
using platform::net::Reachability;

namespace {

TEST(Reachability, ForcedStatusDrivesChecksObserversAndTheNotification) {
    auto& r = Reachability::shared();
    r.startNotifier();
    r.forceStatus(NetworkStatus::NotReachable); // a known start, whatever this machine has
    std::vector<NetworkStatus> seen;
    int token = r.addObserver([&](NetworkStatus s) { seen.push_back(s); });
    int posted = 0;
    int note = platform::NotificationCenter::defaultCenter().addObserver(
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

    r.removeObserver(token);
    r.clearForcedStatus();
    EXPECT_EQ(r.currentStatus(), r.monitoredStatus());
    EXPECT_EQ(seen.size(), 3u);
    platform::NotificationCenter::defaultCenter().removeObserver(note);
}

} // namespace
