// A two-machine local race on loopback, measured during the race and shown
// beside the figures the design's message rates and sizes give (report only;
// nothing here judges a ratio).
//
// This program is the joining player: the game's race manager and transport
// in the game kit on the generated test track (testsupport::MpRaceSide, one
// race frame every 10 ms: transport poll, incoming messages, own car moved
// along its plan, the race's send, the other car placed where the network
// shows it). The peer program (drivon_mp_peer "race", surging) hosts the
// session the same way in a process of its own. Between them a counting relay
// (testsupport::FaultRelay without faults) sees every datagram each side
// sends. Both sides run on the real clock: the joining, the clock sampling
// and the synchronised start first (about 6 s of real time, little CPU), then
// kRaceMs of race, of which the kWindowMs after the first kSettleMs are
// measured.
//
// Measured (counters):
// - joiner_Bps, host_Bps: UDP payload bytes per second each side sent in the
//   window (headers of IP and UDP not counted), and *_dgram_s the datagrams
//   per second;
// - *_ref_Bps, *_ref_dgram_s: what the design's rates give for two cars:
//   a car-state datagram (13-byte header + 21 bytes per car: the host sends
//   every car, the joiner its own) every 71 ms, and every 3 s the host's ping
//   (22 bytes) and players' pings (35 bytes) and the joiner's answer (22);
//   nothing else is due in a race without events (acknowledgements go only to
//   a peer nothing was sent to for 132 ms);
// - *_ref_frames_Bps: the same with the car-state gap as the race frames make
//   it: the send check runs once a frame, so a state goes in the first frame
//   more than 71 ms after the last, a whole number of frames later (frames of
//   the mean length measured on each side: joiner_frame_ms from this
//   program's frames, host_frame_ms from the time stamps of the host's SEEN
//   lines; uneven frames make the gap somewhat longer);
// - host_car_shift_ms (the host's car as this program draws it),
//   joiner_car_shift_ms (this program's car as the host draws it, from its
//   SEEN lines): the median time shift that best lines the drawn car up with
//   where its side drove it (the cars run the plan, a known function of the
//   shared clock, here surging 6 m/s either side of 30 m/s every 2.5 s, so
//   that the prediction meets speed changes): positive means the drawn car
//   shows where the driven one was that long before; *_shift_max_ms the
//   largest shift either way. The design predicts each remote car to the
//   frame's shared time from its two newest states, so its reference is 0 ms
//   (shift_ref_ms);
// - host_car_miss_m, joiner_car_miss_m (and *_max_m): the median (largest)
//   distance between drawn and driven car at the same shared time;
// - host_state_age_ms: how old the host's newest state was when this
//   program drew its car (the median of frame time minus its stamp), beside
//   state_age_ref_ms, half the host's car-state gap plus half a frame of this
//   program: what showing the newest state without prediction would lag by;
// - peer_cpu_s: the peer's CPU time (this program's is the CPU column).
// The cars move by plan, not by the car physics: what is measured is the
// multiplayer path (transport, car states, prediction and correction), not
// how the physics step then applies the position.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "Network/NetworkSettings.h"
#include "support/NetworkFakes.h"
#include "support/network/MpRaceSide.h"

namespace {

using testsupport::MpRaceSide;
using zorvex::core::vector3df;

constexpr int kSettleMs = 1000;
// Two whole ping cycles.
constexpr int kWindowMs = 6000;
constexpr int kRaceMs = kSettleMs + kWindowMs + 200;
constexpr int kFrameSleepUs = 10000;

// The design's rates and sizes (bytes with the 13-byte packet header).
constexpr double kCarStateGapMs = 71.0;
constexpr double kPingCycleMs = 3000.0;
constexpr double kHeaderBytes = 13.0;
constexpr double kCarStateBytes = 21.0;
constexpr double kPingBytes = kHeaderBytes + 9.0;
constexpr double kPlayersPingsBytes = kHeaderBytes + 22.0;

double Median(std::vector<double> values) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// Where player `player`'s car was driven at a fractional shared time.
vector3df DrivenAt(int player, double t) {
    const int whole = static_cast<int>(std::floor(t));
    const vector3df a = MpRaceSide::PlannedPosition(player, whole);
    const vector3df b = MpRaceSide::PlannedPosition(player, whole + 1);
    return a + (b - a) * static_cast<float>(t - whole);
}

// The time shift s (ms) for which the car driven at `time - s` lies nearest
// to the drawn position: 10-ms steps over -300..600, then 1-ms steps, then
// the fraction from the projection on the neighbouring millisecond's path.
double BestShift(int player, int time, const vector3df& drawn) {
    auto miss = [&](double s) { return (DrivenAt(player, time - s) - drawn).getLength(); };
    int best = 0;
    for (int s = -300; s <= 600; s += 10)
        if (miss(s) < miss(best)) best = s;
    const int coarse = best;
    for (int s = coarse - 10; s <= coarse + 10; ++s)
        if (miss(s) < miss(best)) best = s;
    const vector3df from = DrivenAt(player, time - best - 1);
    const vector3df to = DrivenAt(player, time - best + 1);
    const vector3df path = to - from;
    const float length2 = path.dotProduct(path);
    const double along = length2 > 0.0f ? std::clamp((drawn - from).dotProduct(path) / length2, 0.0f, 1.0f) : 0.5f;
    return best + 1.0 - 2.0 * along;
}

struct Drawn {
    int time = 0;
    vector3df at;
};

// The race from this program's side; false with `error` set on failure.
struct Race {
    std::string error;
    testsupport::FaultRelay::Traffic joinerStart, joinerEnd, hostStart, hostEnd;
    double windowSeconds = 0;
    std::vector<Drawn> hostCar, joinerCar;  // as drawn, in the window
    std::vector<double> stateAges;
    double frameMs = 0, hostFrameMs = 0;
    double peerCpu = 0;

    bool Fail(const std::string& why) {
        error = why;
        return false;
    }

    bool Run() {
        const double cpuBefore = testsupport::ChildrenCpuSeconds();
        const int hostPort = testsupport::FreeUdpPort();
        bool ok = false;
        {
            // The peer's game starts while this program's does.
            MpRaceSide::SetPace(MpRaceSide::Pace::kSurging);
            testsupport::PeerProcess peer(DRIVON_MP_PEER,
                                          {std::to_string(hostPort), "race", std::to_string(kRaceMs), "surging"});
            testsupport::FaultRelay relay(hostPort);
            if (relay.port() == 0) return Fail("no relay socket");
            MpRaceSide side;
            if (!side.Start()) return Fail(side.error());
            // After the kit's game read its own settings: the joiner
            // discovers the host through the relay.
            NetworkSettings settings;
            settings.port = std::to_string(relay.port());
            settings.broadcast = "127.0.0.1";
            SetNetworkSettings(settings);
            ok = RaceAgainst(side, relay, peer);
            side.mp().MP_Disconnect();
            // The host ends once it saw the joiner leave; else it goes now.
            if (peer.Await("QUIT", 5000, [] {}).empty())
                peer.Kill();
            else
                peer.Wait();
        }
        peerCpu = testsupport::ChildrenCpuSeconds() - cpuBefore;
        SetNetworkSettings(NetworkSettings{});
        return ok;
    }

    bool RaceAgainst(MpRaceSide& side, const testsupport::FaultRelay& relay, testsupport::PeerProcess& peer) {
        if (peer.Await("LISTENING", testsupport::kPeerStartMs, [] {}) != "LISTENING")
            return Fail("the peer does not listen");
        MpRaceManager& mp = side.mp();
        if (!mp.MP_StartClientWiFi(true)) return Fail("no client transport");
        Comms& comms = *mp.GetComms();
        if (!testsupport::PollUntil(5000, [&] {
                comms.Update();
                return comms.CountKnownDevices() > 0;
            }))
            return Fail("no host found");
        if (!comms.ConnectToServer(comms.GetKnownDeviceSlot(0))) return Fail("no connection");
        if (peer.Await("CONNECTED", 5000, [&] { comms.Update(); }) != "CONNECTED") return Fail("the host saw nobody");
        if (!testsupport::PollUntil(5000, [&] { return side.ClientTakeStartLoading(); }))
            return Fail("no start of loading");
        if (!testsupport::PollUntil(20000, [&] {
                comms.Update();
                return mp.MP_SyncStart();
            }))
            return Fail("no synchronised start");

        const int other = mp.m_nPlayerIdx == 0 ? 1 : 0;
        const int go = mp.GetSharedTime();
        const int from = go + kSettleMs;
        const int to = from + kWindowMs;
        bool started = false, ended = false, peerDone = false;
        std::chrono::steady_clock::time_point windowStart;
        int frames = 0;
        auto readPeer = [&] {
            for (std::string line = peer.Line(); !line.empty(); line = peer.Line()) {
                std::string tag;
                Drawn d;
                if (line == "DONE") peerDone = true;
                if (MpRaceSide::Parse(line, tag, d.time, d.at) && tag == "SEEN" && d.time >= from && d.time < to)
                    joinerCar.push_back(d);
            }
        };
        const bool raced = testsupport::PollUntil(kRaceMs + 10000, [&] {
            const MpRaceSide::Sample sample = side.Frame();
            if (!started && sample.time >= from) {
                started = true;
                windowStart = std::chrono::steady_clock::now();
                joinerStart = relay.traffic(testsupport::FaultRelay::kFromPlayers);
                hostStart = relay.traffic(testsupport::FaultRelay::kFromHost);
            }
            if (started && !ended && sample.time >= to) {
                ended = true;
                windowSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - windowStart).count();
                joinerEnd = relay.traffic(testsupport::FaultRelay::kFromPlayers);
                hostEnd = relay.traffic(testsupport::FaultRelay::kFromHost);
                frameMs = 1000.0 * windowSeconds / frames;
            }
            if (started && !ended) {
                ++frames;
                hostCar.push_back({sample.time, sample.seen});
                const std::uint32_t newest = mp.receivedStates[other].time[0];
                if (newest != 0) stateAges.push_back(sample.time - static_cast<double>(newest));
            }
            readPeer();
            if (!comms.HasConnectedDevices()) return true;
            usleep(kFrameSleepUs);
            return ended && peerDone;
        });
        if (!comms.HasConnectedDevices()) return Fail("the host left the race");
        if (!raced || !ended) return Fail("the race did not run its time");
        if (hostCar.size() < 2 || joinerCar.size() < 2) return Fail("no drawn positions");
        if (joinerEnd.bytes == joinerStart.bytes || hostEnd.bytes == hostStart.bytes)
            return Fail("the relay saw no race traffic");
        hostFrameMs = static_cast<double>(joinerCar.back().time - joinerCar.front().time) /
                      static_cast<double>(joinerCar.size() - 1);
        return true;
    }
};

void BM_LocalRaceTraffic(benchmark::State& state) {
    Race race;
    for (auto _ : state) {
        if (!race.Run()) {
            state.SkipWithError(race.error.c_str());
            break;
        }
        state.SetIterationTime(race.windowSeconds);
    }
    if (!race.error.empty()) return;

    const double seconds = race.windowSeconds;
    const double cars = 2.0;
    state.counters["joiner_Bps"] = static_cast<double>(race.joinerEnd.bytes - race.joinerStart.bytes) / seconds;
    state.counters["host_Bps"] = static_cast<double>(race.hostEnd.bytes - race.hostStart.bytes) / seconds;
    state.counters["joiner_dgram_s"] = static_cast<double>(race.joinerEnd.datagrams - race.joinerStart.datagrams) / seconds;
    state.counters["host_dgram_s"] = static_cast<double>(race.hostEnd.datagrams - race.hostStart.datagrams) / seconds;

    // The reference at the nominal gap and at the gap the frames make.
    auto gapInFrames = [](double frameMs) { return frameMs * (std::floor(kCarStateGapMs / frameMs) + 1.0); };
    const double joinerGap = gapInFrames(race.frameMs);
    const double hostGap = gapInFrames(race.hostFrameMs);
    auto reference = [&](double gapMs, double carsSent, double pingBytes, double pingDatagrams, bool bytes) {
        return bytes ? 1000.0 / gapMs * (kHeaderBytes + kCarStateBytes * carsSent) + 1000.0 / kPingCycleMs * pingBytes
                     : 1000.0 / gapMs + 1000.0 / kPingCycleMs * pingDatagrams;
    };
    state.counters["joiner_ref_Bps"] = reference(kCarStateGapMs, 1, kPingBytes, 1, true);
    state.counters["host_ref_Bps"] = reference(kCarStateGapMs, cars, kPingBytes + kPlayersPingsBytes, 2, true);
    state.counters["joiner_ref_dgram_s"] = reference(kCarStateGapMs, 1, 0, 1, false);
    state.counters["host_ref_dgram_s"] = reference(kCarStateGapMs, cars, 0, 2, false);
    state.counters["joiner_ref_frames_Bps"] = reference(joinerGap, 1, kPingBytes, 1, true);
    state.counters["host_ref_frames_Bps"] = reference(hostGap, cars, kPingBytes + kPlayersPingsBytes, 2, true);

    std::vector<double> hostShift, joinerShift, hostMiss, joinerMiss;
    for (const Drawn& d : race.hostCar) {
        hostShift.push_back(BestShift(0, d.time, d.at));
        hostMiss.push_back((MpRaceSide::PlannedPosition(0, d.time) - d.at).getLength());
    }
    for (const Drawn& d : race.joinerCar) {
        joinerShift.push_back(BestShift(1, d.time, d.at));
        joinerMiss.push_back((MpRaceSide::PlannedPosition(1, d.time) - d.at).getLength());
    }
    auto largest = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    };
    state.counters["host_car_shift_ms"] = Median(hostShift);
    state.counters["joiner_car_shift_ms"] = Median(joinerShift);
    state.counters["host_car_shift_max_ms"] = largest(hostShift);
    state.counters["joiner_car_shift_max_ms"] = largest(joinerShift);
    state.counters["shift_ref_ms"] = 0.0;
    state.counters["host_car_miss_m"] = Median(hostMiss);
    state.counters["joiner_car_miss_m"] = Median(joinerMiss);
    state.counters["host_car_miss_max_m"] = *std::max_element(hostMiss.begin(), hostMiss.end());
    state.counters["joiner_car_miss_max_m"] = *std::max_element(joinerMiss.begin(), joinerMiss.end());
    state.counters["host_state_age_ms"] = Median(race.stateAges);
    state.counters["state_age_ref_ms"] = hostGap / 2.0 + race.frameMs / 2.0;
    state.counters["joiner_frame_ms"] = race.frameMs;
    state.counters["host_frame_ms"] = race.hostFrameMs;
    state.counters["peer_cpu_s"] = race.peerCpu;
}

// One race per run: the race is the measurement, on the real clock.
BENCHMARK(BM_LocalRaceTraffic)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
