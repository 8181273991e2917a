// Local network reachability from the interface list.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/socket.h>

#include "Network/WLan/Reachability.h"

namespace {

TEST(ReachabilityTest, ALocalNetworkNeedsAnUpNonLoopbackIPv4Interface) {
    struct Case {
        const char* what;
        std::vector<NetworkInterface> interfaces;
        bool available;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"loopback only", {{"lo", IFF_UP | IFF_LOOPBACK, AF_INET}}, false},
        {"down", {{"wlan0", 0, AF_INET}}, false},
        {"IPv6 only", {{"wlan0", IFF_UP, AF_INET6}}, false},
        {"link without address", {{"wlan0", IFF_UP, AF_PACKET}}, false},
        {"wireless up", {{"lo", IFF_UP | IFF_LOOPBACK, AF_INET}, {"wlan0", IFF_UP | IFF_RUNNING, AF_INET}}, true},
    };
    Reachability& reachability = Reachability::sharedReachability();
    for (const Case& c : cases) {
        reachability.SetInterfaceLister([&c] { return c.interfaces; });
        EXPECT_EQ(IsLocalWiFiAvailable(), c.available) << c.what;
        EXPECT_EQ(IsWifiReachable(), c.available) << c.what;
        std::uint32_t flags = 0xFFFF;
        EXPECT_EQ(reachability.isAdHocWiFiNetworkAvailableFlags(&flags), c.available) << c.what;
        EXPECT_EQ(reachability.localWiFiConnectionStatus(), c.available ? 2 : 0) << c.what;
        EXPECT_EQ(flags != 0, c.available) << c.what;
    }
    reachability.SetInterfaceLister({});
    EXPECT_FALSE(reachability.networkStatusNotificationsEnabled());
}

TEST(ReachabilityTest, ReachableFlagAloneDecides) {
    EXPECT_TRUE(Reachability::isReachableWithoutRequiringConnection(Reachability::kReachable |
                                                                    Reachability::kConnectionRequired));
    EXPECT_FALSE(Reachability::isReachableWithoutRequiringConnection(Reachability::kDirect));
}

TEST(ReachabilityTest, TheMachinesOwnListIncludesLoopback) {
    bool loopback = false;
    for (const NetworkInterface& item : Reachability::sharedReachability().ListInterfaces())
        loopback = loopback || (item.flags & IFF_LOOPBACK);
    EXPECT_TRUE(loopback);
}

} // namespace
