// Local network reachability from the interface list.
#include <gtest/gtest.h>

#include <net/if.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "Network/WLan/Reachability.h"

namespace {

// The wrong cases each lack one condition: up, not loopback, or an IPv4 address. The good one
// lists loopback first, so an unfit interface must not end the search.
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
        // The lister refers to the loop variable of the current case, so it is replaced in each
        // round and taken out after the loop. The shared instance outlives this test and would
        // otherwise call into a case that is gone.
        reachability.SetInterfaceLister([&c] { return c.interfaces; });
        EXPECT_EQ(IsLocalWiFiAvailable(), c.available) << c.what;
        EXPECT_EQ(IsWifiReachable(), c.available) << c.what;
        // Starting from set bits shows that the call writes the flags itself: an unavailable
        // network must bring them to 0, not leave them as they were.
        std::uint32_t flags = 0xFFFF;
        EXPECT_EQ(reachability.isAdHocWiFiNetworkAvailableFlags(&flags), c.available) << c.what;
        EXPECT_EQ(reachability.localWiFiConnectionStatus(), c.available ? 2 : 0) << c.what;
        EXPECT_EQ(flags != 0, c.available) << c.what;
    }
    reachability.SetInterfaceLister({});
    EXPECT_FALSE(reachability.networkStatusNotificationsEnabled());
}

TEST(ReachabilityTest, ReachableFlagAloneDecides) {
    // A connection that still has to be set up does not count against reachability, while the
    // direct flag without the reachable one is not enough.
    EXPECT_TRUE(Reachability::isReachableWithoutRequiringConnection(Reachability::kReachable |
                                                                    Reachability::kConnectionRequired));
    EXPECT_FALSE(Reachability::isReachableWithoutRequiringConnection(Reachability::kDirect));
}

// This asks the system's real interface list, so it needs the lister of the first test to be gone
// and a machine with a loopback interface.
TEST(ReachabilityTest, TheMachinesOwnListIncludesLoopback) {
    bool loopback = false;
    for (const NetworkInterface& item : Reachability::sharedReachability().ListInterfaces())
        loopback = loopback || (item.flags & IFF_LOOPBACK);
    EXPECT_TRUE(loopback);
}

// The shared instance with the test's stand-ins, put back afterwards.
class ReachabilityQueries : public ::testing::Test {
protected:
    void SetUp() override {
        reachability.ClearQueries();
        reachability.SetReporter([this](const std::string& text) { reports.push_back(text); });
    }
    void TearDown() override {
        reachability.SetRouteLister({});
        reachability.SetFlagReader({});
        reachability.SetReporter({});
        reachability.hostName.clear();
        reachability.address.clear();
        reachability.ClearQueries();
    }
    Reachability& reachability = Reachability::sharedReachability();
    std::vector<std::string> reports;
};

TEST_F(ReachabilityQueries, DefaultRouteFromTheRoutingTable) {
    // The table has the format of the Linux kernel's route list, with hexadecimal fields. A
    // default route has destination and mask 0, and bit 0 of the flags means up: 0003 passes,
    // while 0002 has a gateway but is not up.
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
    const struct {
        const char* what;
        std::string table;
        bool available;
    } cases[] = {
        {"default route up", header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n", true},
        {"only a local network", header + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n", false},
        {"default route down", header + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t0\t00000000\n", false},
        {"empty table", "", false},
    };
    for (const auto& c : cases) {
        reachability.SetRouteLister([&c] { return c.table; });
        std::uint32_t flags = 0xFFFF;
        EXPECT_EQ(reachability.isNetworkAvailableFlags(&flags), c.available) << c.what;
        EXPECT_EQ(flags, c.available ? Reachability::kReachable : 0u) << c.what;
        EXPECT_EQ(reachability.internetConnectionStatus(), c.available ? 2 : 0) << c.what;
    }
    // The query for the default route is stored under this address. Its answer still follows the
    // table from case to case, so the cache keeps the query and not the flags.
    ASSERT_EQ(reachability.reachabilityQueries().count("0.0.0.0"), 1u);
    EXPECT_EQ(reachability.reachabilityQueries().size(), 1u) << "one cached query, used again";
}

TEST_F(ReachabilityQueries, InternetStatusByTheFlags) {
    // Status 2 needs the reachable flag, and the transient flag lowers it to 1. The direct flag
    // turns it to 0 even with reachable set, and a required connection changes nothing.
    const struct {
        std::uint32_t flags;
        int status;
    } cases[] = {
        {Reachability::kReachable, 2},
        {Reachability::kReachable | Reachability::kTransientConnection, 1},
        {Reachability::kReachable | Reachability::kConnectionRequired, 2},
        {Reachability::kReachable | Reachability::kDirect, 0},
        {Reachability::kTransientConnection, 0},
        {0, 0},
    };
    for (const auto& c : cases) {
        reachability.SetFlagReader([&c](const ReachabilityRef&, std::uint32_t& flags) {
            flags = c.flags;
            return true;
        });
        EXPECT_EQ(reachability.internetConnectionStatus(), c.status) << c.flags;
    }
    // A reader that returns false means the flags could not be read, which counts as unreachable
    // and not as an error.
    reachability.SetFlagReader([](const ReachabilityRef&, std::uint32_t&) { return false; });
    EXPECT_EQ(reachability.internetConnectionStatus(), 0) << "flags not read";
    EXPECT_FALSE(reachability.isHostReachable("host.test"));
}

TEST_F(ReachabilityQueries, RemoteHostByNameOrAddress) {
    EXPECT_EQ(reachability.remoteHostStatus(), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "No hostName or address specified. Cannot determine reachability.");

    // A dotted address is looked up and cached under its text; the machine's
    // own address is reached (directly, and not through a transient link).
    reachability.address = "127.0.0.1";
    EXPECT_EQ(reachability.remoteHostStatus(), 2);
    ASSERT_EQ(reachability.reachabilityQueries().count("127.0.0.1"), 1u);
    const ReachabilityRef& cached = reachability.reachabilityQueries().at("127.0.0.1").reachabilityRef;
    EXPECT_TRUE(cached.byAddress);
    // The address is held in network byte order, so the expected number has to pass through htonl.
    EXPECT_EQ(cached.address.sin_addr.s_addr, htonl(0x7F000001u));
    // The same pointer comes back, so the lookup returns the cached entry and makes no second one.
    EXPECT_EQ(reachability.reachabilityRefForAddress("127.0.0.1"), &cached);
    EXPECT_TRUE(reachability.isHostReachable("127.0.0.1"));
    EXPECT_FALSE(reachability.isHostReachable(""));

    reachability.address = "not an address";
    EXPECT_EQ(reachability.remoteHostStatus(), 0);
    EXPECT_EQ(reports.back(), "Failed to convert an IP address string to a sockaddr_in: not an address");
    // The text failed to convert, so no query may be stored for it.
    EXPECT_EQ(reachability.reachabilityQueries().count("not an address"), 0u);

    // The host name wins over the address; its flags decide.
    std::vector<std::string> asked;
    // The reader notes which host it was asked about. The bad address from above is still set, so
    // a single entry with the host name shows that the address was not tried.
    reachability.SetFlagReader([&asked](const ReachabilityRef& ref, std::uint32_t& flags) {
        asked.push_back(ref.hostName);
        flags = Reachability::kReachable | Reachability::kTransientConnection;
        return true;
    });
    reachability.hostName = "lobby.test";
    EXPECT_EQ(reachability.remoteHostStatus(), 1);
    EXPECT_EQ(asked, std::vector<std::string>{"lobby.test"});
    EXPECT_EQ(reachability.reachabilityQueries().count("lobby.test"), 1u);
    EXPECT_EQ(reachability.reachabilityRefForHostName(""), nullptr);
    EXPECT_EQ(reachability.reachabilityRefForAddress(""), nullptr);
}

TEST_F(ReachabilityQueries, AddressTextsAndNoSchedulingWhileNotificationsAreOff) {
    const struct {
        const char* text;
        bool parses;
    } cases[] = {{"10.1.2.3", true}, {"169.254.0.0", true}, {"", false}, {"10.1.2", true}, {"ten", false}};
    for (const auto& c : cases) {
        sockaddr_in address{};
        // The 77 is a leftover that must vanish. For any text that is not empty the structure is
        // zeroed and given its family before parsing, so this holds for texts that fail as well.
        address.sin_port = 77;
        EXPECT_EQ(Reachability::addressFromString(c.text, &address), c.parses) << c.text;
        if (*c.text) {
            EXPECT_EQ(address.sin_family, AF_INET) << c.text;
            EXPECT_EQ(address.sin_port, 0) << c.text << ": zeroed first";
        }
    }
    reachability.SetRouteLister([] { return std::string(); });
    reachability.isAdHocWiFiNetworkAvailableFlags(nullptr);
    reachability.isNetworkAvailableFlags(nullptr);
    reachability.isNetworkAvailableFlags(nullptr);
    reachability.reachabilityRefForAddress("10.1.2.3");
    // Three entries from four calls: the ad hoc query, the default route asked twice but stored
    // once, and the address. The first three calls also pass a null flags pointer, which is
    // accepted.
    EXPECT_EQ(reachability.reachabilityQueries().size(), 3u);
    for (const auto& [key, query] : reachability.reachabilityQueries()) {
        EXPECT_EQ(query.hostNameOrAddress, key);
        EXPECT_TRUE(query.runLoops.empty()) << key;
    }
    ReachabilityQuery query;
    // Only the variable's address matters here; it stands for a run loop. With notifications off
    // the query does not register it.
    const int loop = 0;
    query.scheduleOnRunLoop(&loop);
    EXPECT_FALSE(query.isScheduledOnRunLoop(&loop));
    // Stopping to listen ends the notifications only; the cached queries stay for later calls.
    reachability.stopListeningForReachabilityChanges();
    EXPECT_EQ(reachability.reachabilityQueries().size(), 3u);
}

} // namespace
