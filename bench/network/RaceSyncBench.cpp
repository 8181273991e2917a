// The race manager's two per-frame hot spots against the least work that
// gives the same result, measured in the same run:
// - GetNetworkPosition for nine remote cars whose histories of received
//   states are full, against a plain linear scan of the time stamps and the
//   interpolation between the two states around the frame time (target: at
//   most 4 times the reference);
// - MP_UpdateRace of a server with ten cars and nine clients, against
//   copying the frame's car-state bytes into a packet and handing it to the
//   same recording transport (target: at most 3 times the reference).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Network/MpMessageBuffer.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "support/game/BareRaceCar.h"
#include "support/network/NetworkTestSupport.h"

namespace {

using zorvex::core::vector3df;

constexpr int kRemoteCars = 9;
constexpr int kRaceCars = 10;
constexpr std::uint32_t kStateGapMs = 71;
constexpr std::uint32_t kFirstStamp = 100000;

using BenchRaceManager = testsupport::OwnCarsRaceManager;

// Nine cars with full histories (newest first, one state every 71 ms); the
// frame time lies `back` states behind the newest, half-way to the next.
void FillHistories(MpRaceManager& mp, int back) {
    for (int car = 1; car <= kRemoteCars; ++car) {
        CarHistory& h = mp.receivedStates[car];
        for (int i = 0; i < CarHistory::kEntries; ++i) {
            const std::uint32_t stamp = kFirstStamp + (CarHistory::kEntries - 1 - i) * kStateGapMs;
            h.time[i] = stamp;
            h.position[i] = vector3df(0.5f * static_cast<float>(stamp), static_cast<float>(car), 0.25f * static_cast<float>(stamp));
            h.respawn[i] = 0;
        }
    }
    mp.frameTime = static_cast<std::int32_t>(mp.receivedStates[1].time[back + 1] + kStateGapMs / 2);
}

void BM_GetNetworkPosition(benchmark::State& state) {
    BenchRaceManager mp;
    FillHistories(mp, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int car = 1; car <= kRemoteCars; ++car) benchmark::DoNotOptimize(mp.GetNetworkPosition(car));
    }
    state.SetItemsProcessed(state.iterations() * kRemoteCars);
}

// The floor: find the first state older than the frame time, interpolate.
void BM_LinearScanInterpolation(benchmark::State& state) {
    BenchRaceManager mp;
    FillHistories(mp, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(mp.frameTime);
        const auto now = static_cast<std::uint32_t>(mp.frameTime);
        for (int car = 1; car <= kRemoteCars; ++car) {
            const CarHistory& h = mp.receivedStates[car];
            int older = 1;
            while (older < CarHistory::kEntries - 1 && h.time[older] >= now) ++older;
            const float t = static_cast<float>(now - h.time[older]) / static_cast<float>(h.time[older - 1] - h.time[older]);
            benchmark::DoNotOptimize(h.position[older] + (h.position[older - 1] - h.position[older]) * t);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRemoteCars);
}

// The frame time one state behind the newest (the usual case), in the middle
// of the history, and at its far end.
BENCHMARK(BM_GetNetworkPosition)->Arg(0)->Arg(49)->Arg(97);
BENCHMARK(BM_LinearScanInterpolation)->Arg(0)->Arg(49)->Arg(97);

// A server with ten cars on the track and nine clients, each a player.
struct ServerFrame {
    BenchRaceManager mp;
    testsupport::RecordingComms* comms = nullptr;

    ServerFrame() {
        mp.Reset();
        mp.m_pComms = comms = new testsupport::RecordingComms(&mp);
        comms->BecomeServer(kRaceCars);
        comms->m_lastPingTime = GetTimeMs();
        for (int i = 0; i < kRaceCars - 1; ++i) comms->AddPeer(41000 + i, true);
        const std::uint8_t params[6] = {};
        for (int i = 0; i < kRaceCars; ++i) mp.MP_AddPlayerDetails(("p" + std::to_string(i)).c_str(), i, i, params);
        mp.m_nPlayerIdx = 0;
        for (int i = 0; i < kRaceCars; ++i) {
            auto car = gametest::MakeBareRaceCar();
            car->SetPosition(vector3df(10.0f * static_cast<float>(i), 1.0f, -3.5f * static_cast<float>(i)));
            car->SetRacePosition(i + 1);
            car->SetLap(2);
            mp.cars.push_back(std::move(car));
        }
        mp.frameTime = 5000;
        mp.ResetCommandBuffers();
    }
    ~ServerFrame() {
        mp.m_pComms = nullptr;
        delete comms;
    }
    ServerFrame(const ServerFrame&) = delete;
    ServerFrame& operator=(const ServerFrame&) = delete;
};

void BM_UpdateRaceServerFrame(benchmark::State& state) {
    ServerFrame frame;
    std::size_t bytes = 0;
    std::size_t datagrams = 0;
    for (auto _ : state) {
        // Every frame is one whose car states are due.
        frame.mp.lastCarStateTime = GetTimeMs() - 1000;
        frame.mp.MP_BeginFrame();
        frame.mp.MP_UpdateRace();
        datagrams = frame.comms->sent.size();
        bytes = datagrams ? frame.comms->sent.front().bytes.size() : 0;
        frame.comms->sent.clear();
    }
    // One unreliable datagram of ten car states to each client, nothing else.
    if (datagrams != kRaceCars - 1u || bytes != mp::kHeaderSize + kRaceCars * 21u)
        state.SkipWithError("the frame did not send ten car states to each client");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The floor: the same frame's bytes copied into a packet for the same transport.
void BM_CopyFrameIntoTransport(benchmark::State& state) {
    ServerFrame frame;
    frame.mp.lastCarStateTime = GetTimeMs() - 1000;
    frame.mp.MP_BeginFrame();
    frame.mp.MP_UpdateRace();
    const std::vector<std::uint8_t> datagram = frame.comms->sent.at(0).bytes;
    frame.comms->sent.clear();
    std::uint8_t packet[mp::kMaxPacketSize];
    const int size = static_cast<int>(datagram.size());
    for (auto _ : state) {
        std::memcpy(packet, datagram.data(), datagram.size());
        benchmark::ClobberMemory();
        frame.comms->PutMessageInQueue(packet, size, mp::kAllDevices, false, false);
        frame.comms->sent.clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datagram.size()));
}

BENCHMARK(BM_UpdateRaceServerFrame);
BENCHMARK(BM_CopyFrameIntoTransport);

} // namespace

BENCHMARK_MAIN();
