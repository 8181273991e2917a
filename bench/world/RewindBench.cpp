// The rewind history's per-frame work against its floors, measured in the
// same run:
// - a snapshot of ten racers, ten traffic cars and the camera against
//   copying the same records into a ring slot;
// - a rewind step with 250 destructible bodies against a plain loop that
//   blends the same two records (lerp and slerp) into the same bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchTrackScene.h"
#include "Physics/Collisions/PhysBody.h"
#include "application/Application.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "ai/TrafficManager.h"
#include "cars/TrafficCar.h"
#include "support/game/BareRaceCar.h"
#include "world/RaceInterpolator.h"
#include "world/RewindManager.h"
#include "zorvex/core/quaternion.h"

namespace {

constexpr int kRacers = 10;
constexpr int kTrafficCars = 10;
constexpr int kBodies = 250;

// The application on the null driver with a loaded track scene of ten
// racers, ten traffic cars and 250 registered bodies.
class RewindRace {
    // First: the game is there before the bodies and after them.
    BenchTrackScene m_scene;

public:
    RewindRace() {
        TrackScene& track = m_scene.track();
        int step = 0;
        while (!track.Load(step)) {
        }
        for (int i = 0; i < kRacers; ++i) {
            auto* car = gametest::NewBareRaceCar();
            car->SetPosition({static_cast<float>(i), 0, 0});
            track.AddRacer(car);
        }
        for (int j = 0; j < kTrafficCars; ++j) Game::GetInstance()->GetTrafficManager()->AddCar(new TrafficCar(-1, nullptr, 0, Car::kAI));
        for (int b = 0; b < kBodies; ++b) {
            bodies.push_back(std::make_unique<PhysBody>());
            GetRaceInterpolator()->RegisterBody(bodies.back().get());
        }
    }
    ~RewindRace() { GetRaceInterpolator()->Clear(); }
    // Records ms of history in 50 ms frames, the bodies turning and moving.
    void Record(int ms) {
        for (int t = 0; t < ms; t += 50) {
            g_raceClockMs += 50;
            zorvex::core::quaternion q;
            q.fromAngleAxis(static_cast<float>(g_raceClockMs) * 0.001f, {0, 1, 0});
            const zorvex::core::CMatrix4<float> rotation = q.getMatrix();
            for (auto& body : bodies)
                body->SetPositionAndRotation({static_cast<float>(g_raceClockMs) * 0.01f, 0, 0}, rotation);
            RewindManager::GetInstance()->Update(50);
        }
    }

    std::vector<std::unique_ptr<PhysBody>> bodies;
};

void BM_TakeSnapshot(benchmark::State& state) {
    RewindRace race;
    RewindManager* rewind = RewindManager::GetInstance();
    for (auto _ : state) {
        rewind->TakeSnapshot();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeSnapshot);

void BM_TakeSnapshotFloor(benchmark::State& state) {
    RewindRace race;
    auto source = std::make_unique<RaceSnapshot>();
    auto sourceTraffic = std::make_unique<TrafficSnapshot>();
    auto ring = std::make_unique<RaceSnapshot[]>(kRewindSlotCount);
    auto trafficRing = std::make_unique<TrafficSnapshot[]>(kRewindSlotCount);
    int next = 0;
    for (auto _ : state) {
        // The records hold collision boxes with virtual functions: copied
        // as objects, which is a copy of their fields.
        ring[static_cast<std::size_t>(next)] = *source;
        trafficRing[static_cast<std::size_t>(next)] = *sourceTraffic;
        next = (next + 1) % kRewindSlotCount;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeSnapshotFloor);

void BM_StepRewind(benchmark::State& state) {
    RewindRace race;
    race.Record(5000);
    RewindManager* rewind = RewindManager::GetInstance();
    rewind->StartRewind(-1);
    int step = 10;
    for (auto _ : state) {
        rewind->StepRewind(step);
        step = -step;
    }
    rewind->EndRewind();
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_StepRewind);

void BM_StepRewindFloor(benchmark::State& state) {
    RewindRace race;
    race.Record(5000);
    RaceInterpolator* recorder = GetRaceInterpolator();
    const int newest = (recorder->GetNextRecord() + RaceInterpolator::kRecordCount - 1) % RaceInterpolator::kRecordCount;
    const int older = (newest + RaceInterpolator::kRecordCount - 1) % RaceInterpolator::kRecordCount;
    const RaceInterpolator::BodyRecord& a = recorder->GetRecord(older);
    const RaceInterpolator::BodyRecord& b = recorder->GetRecord(newest);
    int clock = b.time - 10;
    for (auto _ : state) {
        const float f = static_cast<float>(clock - a.time) / static_cast<float>(b.time - a.time);
        for (int i = 0; i < kBodies; ++i) {
            const BodyRewindState& sa = a.bodies[i];
            const BodyRewindState& sb = b.bodies[i];
            zorvex::core::quaternion q;
            q.slerp(zorvex::core::quaternion(sa.orientation), zorvex::core::quaternion(sb.orientation), f);
            PhysBody& body = *race.bodies[static_cast<std::size_t>(i)];
            body.SetPositionAndRotation(sa.position + (sb.position - sa.position) * f, q.getMatrix());
            body.SetLinearVelocity(sa.linearVelocity + (sb.linearVelocity - sa.linearVelocity) * f);
            body.SetAngularVelocity(sa.angularVelocity + (sb.angularVelocity - sa.angularVelocity) * f);
        }
        clock = clock == b.time - 10 ? b.time - 20 : b.time - 10;
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_StepRewindFloor);

} // namespace
