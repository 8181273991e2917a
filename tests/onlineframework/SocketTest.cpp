/*
 * Drives CSocket over real loopback sockets, with helper peers on the other end, and checks what
 * its calls report. Receives and accepts do not wait: 0 means nothing is there yet and -1 means
 * failure, so a test that expects data repeats the call up to a limit. The stream test follows a
 * connection from listen through accept to a second CSocket that takes over the accepted
 * descriptor. The choice of the local address is tested on a hand-built interface list, so the
 * machine's own interfaces have no effect on it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "online/Socket.h"
#include "support/NetworkFakes.h"
#include "support/online/OnlineFakes.h"

namespace {

using testsupport::LoopbackAddressValue;

// Counts the calls that reach the system's listen and still forwards them, so the socket really
// listens. The count can show that a repeated Listen succeeds without a second system call.
class CountingSocket : public CSocket {
public:
    int listens = 0;

protected:
    int CallListen(int descriptor, int backlog) override {
        ++listens;
        return CSocket::CallListen(descriptor, backlog);
    }
};

// Polls a non-blocking receive until it yields data or a second passes.
int ReceiveSoon(CSocket& socket, void* buffer, int size) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int got = 0;
    // The receive comes before the time check, so data already waiting is returned even after a
    // long pause. An error of -1 ends the loop at once, and 0 comes back only when the second has
    // run out.
    while ((got = socket.Receive(buffer, size)) == 0 && std::chrono::steady_clock::now() < deadline) {
    }
    return got;
}

TEST(Socket, ReceiveFromWithNothingWaitingReturnsZeroAtOnce) {
    CSocket socket;
    ASSERT_EQ(socket.OpenUdp(0, CSocketAbstract::OPTION_REUSEADDR), 0);
    // Both outputs start with all bits set, so the zeros expected below prove that ReceiveFrom
    // writes them even when nothing has arrived.
    std::uint32_t address = 0xFFFFFFFFu;
    std::uint16_t port = 0xFFFF;
    char buffer[64];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.ReceiveFrom(&address, &port, buffer, sizeof buffer), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(port, 0u);
}

TEST(Socket, ReceiveFromReportsTheSender) {
    CSocket socket;
    ASSERT_EQ(socket.OpenUdp(0, CSocketAbstract::OPTION_REUSEADDR | CSocketAbstract::OPTION_BROADCAST), 0);
    testsupport::UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(testsupport::LoopbackAddress(socket.GetLocalPort()), {1, 2, 3}));
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::uint8_t buffer[16] = {};
    int got = 0;
    // Delivery may lag behind the send, so 0 means try again. An error of -1 also ends the loop
    // and then fails the check for 3 bytes.
    for (int i = 0; i < 1000 && got == 0; ++i) got = socket.ReceiveFrom(&address, &port, buffer, sizeof buffer);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(address, LoopbackAddressValue());
    EXPECT_EQ(port, peer.port());
    EXPECT_EQ(buffer[2], 3);

    ASSERT_EQ(socket.SendTo(LoopbackAddressValue(), static_cast<std::uint16_t>(peer.port()), "hi", 2), 2);
    EXPECT_EQ(peer.Receive(1000), (std::vector<std::uint8_t>{'h', 'i'}));
}

TEST(Socket, ClosedSocketRefusesTraffic) {
    CSocket socket;
    char buffer[8];
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // The socket was never opened. Traffic calls give -1 here, unlike the 0 of an open socket with
    // nothing waiting, while the address and port getters fall back to 0.
    EXPECT_EQ(socket.Send("x", 1), -1);
    EXPECT_EQ(socket.Receive(buffer, 8), -1);
    EXPECT_EQ(socket.SendTo(LoopbackAddressValue(), 9, "x", 1), -1);
    EXPECT_EQ(socket.ReceiveFrom(&address, &port, buffer, 8), -1);
    EXPECT_EQ(socket.GetLocalPort(), 0);
    EXPECT_EQ(socket.GetPeerAddress(), 0u);
}

TEST(Socket, StreamConnectionCarriesBytesBothWays) {
    CountingSocket listener;
    ASSERT_EQ(listener.OpenTcp(0, CSocketAbstract::OPTION_REUSEADDR), 0);
    EXPECT_EQ(listener.Listen(), 0);
    // The second call succeeds as well, but the count below stays at 1.
    EXPECT_EQ(listener.Listen(), 0);
    EXPECT_EQ(listener.listens, 1);
    EXPECT_TRUE(listener.IsListening());

    std::uint32_t address = 0;
    std::uint16_t port = 0;
    EXPECT_EQ(listener.Accept(&address, &port), 0) << "nobody waits";

    testsupport::TcpClient client(listener.GetLocalPort());
    ASSERT_TRUE(client.ok());
    int descriptor = 0;
    // Accept gives 0 while no connection is ready, so 0 doubles as "no descriptor yet" and a
    // usable descriptor must be above 0.
    for (int i = 0; i < 1000 && descriptor == 0; ++i) descriptor = listener.Accept(&address, &port);
    ASSERT_GT(descriptor, 0);
    EXPECT_EQ(address, LoopbackAddressValue());
    EXPECT_EQ(port, client.port());

    CSocket connection;
    // From here the connection object handles the accepted descriptor. The test does not close it
    // separately; it goes through Close at the end.
    EXPECT_EQ(connection.Assign(descriptor, 0), 0);
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.GetPeerPort(), client.port());
    EXPECT_EQ(connection.GetPeerAddress(), LoopbackAddressValue());

    char buffer[16] = {};
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer), 0) << "no data is not an error";
    ASSERT_TRUE(client.Send({'g', 'o'}));
    EXPECT_EQ(ReceiveSoon(connection, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::memcmp(buffer, "go", 2), 0);
    EXPECT_EQ(connection.Send("lap", 3), 3);
    EXPECT_EQ(client.Receive(1000), (std::vector<std::uint8_t>{'l', 'a', 'p'}));

    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(connection.GetDescriptor(), -1);
}

TEST(Socket, ConnectResults) {
    testsupport::TcpListener server;
    ASSERT_TRUE(server.ok());
    CSocket stream;
    ASSERT_EQ(stream.OpenTcp(0, CSocketAbstract::OPTION_REUSEADDR), 0);
    // A stream connect returns 1 while it is under way and leaves the socket open; the datagram
    // socket below gets 0 because it has no handshake to wait for.
    EXPECT_EQ(stream.Connect(LoopbackAddressValue(), static_cast<std::uint16_t>(server.port())), 1);
    EXPECT_TRUE(stream.IsOpen());
    const int accepted = server.Accept(1000);
    EXPECT_GE(accepted, 0);
    // The helper hands out a bare descriptor, so the test has to close it.
    if (accepted >= 0) close(accepted);

    CSocket datagram;
    ASSERT_EQ(datagram.OpenUdp(0, 0), 0);
    EXPECT_EQ(datagram.Connect(LoopbackAddressValue(), 9), 0) << "completes at once";

    // Connecting a stream again fails once it is connected (a first repeat
    // may only report the completion).
    int again = 0;
    // Up to three tries leave room for one that merely reports completion. The loop stops at the
    // first -1, so the closed state checked below is the result of that failure.
    for (int i = 0; i < 3 && again != -1; ++i)
        again = stream.Connect(LoopbackAddressValue(), static_cast<std::uint16_t>(server.port()));
    EXPECT_EQ(again, -1);
    EXPECT_FALSE(stream.IsOpen()) << "a failed connect closes the socket";
    CSocket never;
    EXPECT_EQ(never.Connect(LoopbackAddressValue(), static_cast<std::uint16_t>(server.port())), -1);
}

// Builds a linked ifaddrs list from plain values. The entries live in a vector, which may move
// them as it grows, so the pointers between them are set in Head and not in Add. A list obtained
// from Head must not be used after another Add or after this object is gone.
class InterfaceList {
public:
    void Add(const char* name, int family, const char* dotted) {
        auto& entry = m_entries.emplace_back();
        entry.address = {};
        // The address bytes are IPv4 whatever the family says, so an entry can carry a
        // usable-looking address under a family that must be passed over.
        entry.address.sin_family = static_cast<sa_family_t>(family);
        if (dotted) inet_pton(AF_INET, dotted, &entry.address.sin_addr);
        entry.node = {};
        // The name is not copied and has to outlive the list; the string literals used here do.
        entry.node.ifa_name = const_cast<char*>(name);
        entry.hasAddress = dotted != nullptr;
    }
    const ifaddrs* Head() {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            Entry& entry = m_entries[i];
            // An entry added without an address gets a null ifa_addr, which getifaddrs may also
            // report for an interface.
            entry.node.ifa_addr = entry.hasAddress ? reinterpret_cast<sockaddr*>(&entry.address) : nullptr;
            entry.node.ifa_next = i + 1 < m_entries.size() ? &m_entries[i + 1].node : nullptr;
        }
        return m_entries.empty() ? nullptr : &m_entries[0].node;
    }

private:
    struct Entry {
        ifaddrs node;
        sockaddr_in address;
        bool hasAddress;
    };
    std::vector<Entry> m_entries;
};

TEST(Socket, LocalAddressSkipsLoopbackAnyAndBroadcast) {
    InterfaceList loopbackOnly;
    loopbackOnly.Add("lo", AF_INET, "127.0.0.1");
    loopbackOnly.Add("none", AF_INET, nullptr);
    loopbackOnly.Add("any", AF_INET, "0.0.0.0");
    loopbackOnly.Add("all", AF_INET, "255.255.255.255");
    // The family alone rules this entry out: its address is not one of the special values above.
    loopbackOnly.Add("v6", AF_INET6, "127.0.0.3");
    EXPECT_EQ(CSocket::PickLocalAddress(loopbackOnly.Head()), 0u);
    EXPECT_EQ(CSocket::PickLocalAddress(nullptr), 0u);

    InterfaceList withAddress;
    withAddress.Add("lo", AF_INET, "127.0.0.1");
    withAddress.Add("eth", AF_INET, "127.0.0.2");
    withAddress.Add("eth2", AF_INET, "127.0.0.5");
    in_addr expected{};
    inet_pton(AF_INET, "127.0.0.2", &expected);
    EXPECT_EQ(CSocket::PickLocalAddress(withAddress.Head()), expected.s_addr);
}

} // namespace
