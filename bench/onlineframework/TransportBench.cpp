// Datagrams per second on loopback: one transport manager sends framed
// packets to a second one whose network thread receives, parses and
// dispatches them, against plain sendto/recvfrom of the same datagrams in
// batches of the same size (target: at least half the plain rate).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "online/Transport.h"
#include "online/TransportManager.h"

namespace {

constexpr int kBatch = 32;
constexpr int kPayload = 64;
constexpr int kDatagram = kPayload + CTransportManager::kHeaderSize;
// Datagrams the receiving thread may be behind by.
constexpr long kWindow = 96;

// Counts the packets the receiving manager's thread dispatches.
class CountingLayer : public CConnectionLayer {
public:
    void Dispatch(int, const CNetworkId&, const std::uint8_t*, int) override { count.fetch_add(1); }
    void KeepAlive() override {}
    std::atomic<long> count{0};
};

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int FreePort() {
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// Reference: a batch sent with sendto and read back with recvfrom.
void BM_RawDatagrams(benchmark::State& state) {
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    std::uint8_t datagram[kDatagram] = {};
    std::uint8_t buffer[CTransportManager::kMaxPacket];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            sendto(sender, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        for (int i = 0; i < kBatch; ++i) recvfrom(receiver, buffer, sizeof buffer, 0, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    close(sender);
    close(receiver);
}
BENCHMARK(BM_RawDatagrams)->UseRealTime();

// Batches framed and sent by one manager, received by the other's thread
// while the next batch goes out.
void BM_TransportManagers(benchmark::State& state) {
    tTransportSettings settings;
    settings.port = static_cast<std::uint16_t>(FreePort());
    SetTransportSettings(settings);
    CountingLayer layer;
    CConnectionLayer* previous = SetConnectionLayer(&layer);
    CTransportManager::Create();
    CTransportManager* receiver = CTransportManager::GetInstance();
    receiver->CreateTransports(TRANSPORT_UDP);
    CTransportManagerImpl sender;
    sender.Start();
    sender.CreateTransports(TRANSPORT_UDP);
    CNetworkId to;
    to.SetUdp(htonl(INADDR_LOOPBACK), receiver->GetLocalId(TRANSPORT_UDP).GetUdpPort());
    std::uint8_t payload[kPayload] = {};
    long expected = 0;
    // Sends a batch, then waits (at most 1 s) until no more than `window`
    // datagrams are still on their way (the socket's buffer holds them).
    auto batch = [&](long window) {
        for (int i = 0; i < kBatch; ++i) sender.SendTo(TRANSPORT_UDP, to, 4, payload, kPayload);
        expected += kBatch;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (expected - layer.count.load() > window && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return expected - layer.count.load() <= window;
    };
    // The thread's start is not measured.
    batch(0);
    for (auto _ : state) {
        if (!batch(kWindow)) {
            state.SkipWithError("datagrams were lost");
            break;
        }
    }
    if (!batch(0)) state.SkipWithError("datagrams were lost");
    state.SetItemsProcessed(state.iterations() * kBatch);
    sender.Stop();
    CTransportManager::Destroy();
    SetConnectionLayer(previous);
    SetTransportSettings(tTransportSettings());
}
BENCHMARK(BM_TransportManagers)->UseRealTime();

} // namespace
