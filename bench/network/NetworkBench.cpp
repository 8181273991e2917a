/*
 * Times car-state messages at two levels, each next to a plain reference. The first pair encodes
 * and decodes one full packet field by field and compares that with copying the same number of
 * bytes twice. The second pair sends single-state datagrams over loopback, once through two joined
 * game transports and once through bare UDP sockets. The transport case depends on a session that
 * finds, connects and marks both ends in game before timing starts, and it is skipped if that
 * setup fails. Sender and receiver share one thread, so the receiving side advances only when the
 * loop polls it.
 */
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "Network/MpMessageBuffer.h"
#include "Network/NetworkSettings.h"
#include "application/GameUtils.h"

namespace {

constexpr int kCarStates = 48;
constexpr int kCarStateSize = 21;
constexpr int kPacketSize = mp::kHeaderSize + kCarStates * kCarStateSize;  // 1021

// In memory this is the payload alone; on the wire a type byte comes first, giving 1 + 4 + 2 + 2 +
// 3 * 4 = 21 bytes, which must stay equal to kCarStateSize.
struct CarState {
    std::uint32_t time;
    std::uint16_t flags;
    std::uint16_t heading;
    float x, y, z;
};

// Copies the bytes instead of casting the pointer, which would break the aliasing rules.
std::uint32_t FloatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void BM_CarStatePacketFieldByField(benchmark::State& state) {
    std::uint8_t packet[kPacketSize] = {};
    CarState cars[kCarStates];
    for (int i = 0; i < kCarStates; ++i) cars[i] = {1000u + i, 3, 40, 1.5f * i, 2.0f, -3.0f * i};
    CarState parsed[kCarStates];
    for (auto _ : state) {
        MpMessageWriter writer(packet, kPacketSize);
        for (const CarState& car : cars) {
            writer.WriteU8(mp::MP_MESSAGE_CARSTATE);
            writer.WriteU32(car.time);
            writer.WriteU16(car.flags);
            writer.WriteU16(car.heading);
            writer.WriteU32LE(FloatBits(car.x));
            writer.WriteU32LE(FloatBits(car.y));
            writer.WriteU32LE(FloatBits(car.z));
        }
        writer.Finish();
        for (int i = 0; i < kCarStates; ++i) {
            // Each state gets its own reader at a fixed offset: state 1 starts at 13 + 21 = 34.
            MpMessageReader reader(packet + mp::kHeaderSize + i * kCarStateSize, kCarStateSize);
            // Steps over the type byte; the reads after it must follow the order of the writes
            // above.
            reader.ReadU8();
            parsed[i].time = reader.ReadU32();
            parsed[i].flags = reader.ReadU16();
            parsed[i].heading = reader.ReadU16();
            parsed[i].x = reader.ReadFloatLE();
            parsed[i].y = reader.ReadFloatLE();
            parsed[i].z = reader.ReadFloatLE();
        }
        benchmark::DoNotOptimize(parsed);
        benchmark::ClobberMemory();
    }
    // Each packet counts once, though it is both written and read, so the rate compares directly
    // with the memcpy reference.
    state.SetBytesProcessed(state.iterations() * kPacketSize);
}
BENCHMARK(BM_CarStatePacketFieldByField);

// Reference: the same bytes copied in and out whole.
void BM_CarStatePacketMemcpy(benchmark::State& state) {
    std::uint8_t source[kPacketSize] = {};
    std::uint8_t packet[kPacketSize];
    std::uint8_t parsed[kPacketSize];
    for (int i = 0; i < kPacketSize; ++i) source[i] = static_cast<std::uint8_t>(i);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        std::memcpy(packet, source, kPacketSize);
        benchmark::ClobberMemory();
        std::memcpy(parsed, packet, kPacketSize);
        benchmark::DoNotOptimize(parsed);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPacketSize);
}
BENCHMARK(BM_CarStatePacketMemcpy);

// Binds a UDP socket to a port of 127.0.0.1 that the system chooses; the
// address it got.
sockaddr_in BindLoopback(int udpSocket) {
    // The zeroed sin_port asks bind for a free port, and getsockname then replaces it with the
    // number assigned.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(udpSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(udpSocket, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

int FreeLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    const int port = ntohs(BindLoopback(probe).sin_port);
    // Closed before returning so that another socket can bind the port.
    close(probe);
    return port;
}

// A server and a client transport joined on loopback, both in game.
struct Session {
    Session() {
        NetworkSettings settings;
        settings.port = std::to_string(FreeLoopbackPort());
        settings.broadcast = "127.255.255.255";
        SetNetworkSettings(settings);
        server.m_nPlayerLimit = 2;
        ok = server.MP_StartServerWiFi(true) && client.MP_StartClientWiFi(true);
        // Both ends are polled in turn from this thread, for at most 2000 rounds of at least 1 ms,
        // until the client has discovered the server.
        for (int i = 0; ok && i < 2000 && client.GetComms()->CountKnownDevices() == 0; ++i) Poll();
        ok = ok && client.GetComms()->ConnectToServer(client.GetComms()->GetKnownDeviceSlot(0));
        // Connecting takes further polling, as the server has to register the client too.
        for (int i = 0; ok && i < 2000 && server.GetComms()->CountConnectedDevices() == 0; ++i) Poll();
        ok = ok && server.GetComms()->CountConnectedDevices() == 1;
        // Assigned directly on both ends, with no race being started.
        server.GetComms()->m_state = Comms::kInGame;
        client.GetComms()->m_state = Comms::kInGame;
    }
    void Poll() {
        server.GetComms()->Update();
        client.GetComms()->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MpManager server, client;
    bool ok = false;
};

void BM_UnreliableMessagesBetweenTransports(benchmark::State& state) {
    Session session;
    if (!session.ok) {
        state.SkipWithError("no loopback session");
        return;
    }
    Comms& client = *session.client.GetComms();
    Comms& server = *session.server.GetComms();
    std::uint8_t packet[mp::kHeaderSize + kCarStateSize] = {};
    packet[mp::kHeaderSize] = mp::MP_MESSAGE_CARSTATE;
    // Counts arrivals, not sends: a datagram still absent after 100000 polls is given up and left
    // out of the item rate.
    std::int64_t delivered = 0;
    for (auto _ : state) {
        client.PutMessageInQueue(packet, sizeof packet, 0, false, false);
        // Polled until it arrives, as the frame loop would.
        for (int spin = 0; spin < 100000; ++spin) {
            server.Update();
            if (server.QueueGet(nullptr, nullptr)) {
                ++delivered;
                break;
            }
        }
    }
    state.SetItemsProcessed(delivered);
}
// Rates are based on wall-clock time, so waiting for delivery counts as well as CPU time.
BENCHMARK(BM_UnreliableMessagesBetweenTransports)->UseRealTime();

// Reference: the same datagrams between two plain sockets.
void BM_UnreliableMessagesRawSockets(benchmark::State& state) {
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = BindLoopback(receiver);
    std::uint8_t packet[mp::kHeaderSize + kCarStateSize] = {};
    std::uint8_t buffer[mp::kMaxReceiveSize];
    std::int64_t delivered = 0;
    for (auto _ : state) {
        sendto(sender, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd waiting{receiver, POLLIN, 0};
        for (int spin = 0; spin < 100000; ++spin) {
            // A zero timeout makes poll return at once, so this busy-waits like the transport loop
            // instead of sleeping in the kernel.
            if (poll(&waiting, 1, 0) > 0) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                if (recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength) > 0)
                    ++delivered;
                break;
            }
        }
    }
    state.SetItemsProcessed(delivered);
    close(sender);
    close(receiver);
}
BENCHMARK(BM_UnreliableMessagesRawSockets)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
