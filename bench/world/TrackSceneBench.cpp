// The world update of a race of ten racers and ten traffic cars (stand-ins)
// against the same car calls (race-over queries, slipstream, AI, updates,
// physics step, contact tests, hooks, post-steps) made in a plain loop over
// an array, followed by the scene's race audio as the update ends with it.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchTrackScene.h"
#include "Physics/Collisions/PhysWorld.h"
#include "cars/RaceCar.h"
#include "ai/TrafficManager.h"
#include "cars/TrafficCar.h"
#include "support/game/BareRaceCar.h"
#include "world/TrackScene.h"

namespace {

constexpr int kRacers = 10;
constexpr int kTraffic = 10;
constexpr int kFrameMs = 33;

// The order of cars matters: racers fill indices 0 to 9 and traffic cars 10 to 19, and the floor
// benchmark picks its racers by index.
class BenchWorld {
public:
    BenchWorld() {
        TrackScene& track = m_scene.track();
        for (int i = 0; i < kRacers; ++i) {
            auto* car = gametest::NewBareRaceCar();
            // Gives the racers the distances 0 to 9, so no two of them start level.
            car->m_trackDistance = static_cast<float>(i);
            track.AddRacer(car);
            cars.push_back(car);
        }
        for (int i = 0; i < kTraffic; ++i) {
            auto* car = new TrafficCar(-1, nullptr, 0, Car::kAI);
            car->SetVisible(true);
            // Each traffic car goes to both the manager and the scene: the floor benchmark updates
            // traffic through the manager, while UpdateWorld is called on the scene.
            TrafficManager::GetInstance()->AddCar(car);
            track.AddTrafficCar(car);
            cars.push_back(car);
        }
    }
    TrackScene& track() { return m_scene.track(); }
    std::vector<Car*> cars;

private:
    BenchTrackScene m_scene;
};

void BM_UpdateWorld(benchmark::State& state) {
    BenchWorld world;
    TrackScene& track = world.track();
    for (auto _ : state) track.UpdateWorld(kFrameMs, kFrameMs);
}
BENCHMARK(BM_UpdateWorld);

void BM_UpdateWorldFloor(benchmark::State& state) {
    BenchWorld world;
    std::vector<Car*>& cars = world.cars;
    const std::size_t n = cars.size();
    TrafficManager* traffic = TrafficManager::GetInstance();
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            // A finished car gets no reset and no slipstream calls of its own, but an unfinished
            // car before it in the array is still tested against it.
            if (cars[i]->IsRaceOver()) continue;
            cars[i]->m_slipstream = 0.0f;
            // Starting at i + 1 visits each pair once: 20 cars make at most 190 calls.
            for (std::size_t j = i + 1; j < n; ++j) cars[i]->UpdateSlipstream(*cars[j]);
        }
        // Index 0 has no AI update. The cast holds because the loop stops before the traffic cars.
        for (int i = 1; i < kRacers; ++i) static_cast<RaceCar*>(cars[static_cast<std::size_t>(i)])->GetAIDriver()->Update(kFrameMs);
        for (Car* car : cars) {
            // Must come before Update, so that the stored position is the one from before this
            // frame.
            car->SetPreviousPosition(car->GetPosition());
            car->Update(kFrameMs);
        }
        for (Car* car : cars) car->SyncCollisionBody(kFrameMs);
        // The physics step takes seconds: 33 ms becomes 0.033. The float divisor matters, since an
        // integer division would give 0.
        if (PhysWorld* physics = PhysWorld::GetInstance()) physics->Step(kFrameMs / 1000.0f);
        // Keeps the queries from being optimised away. The later ones run only while the earlier
        // ones are false.
        for (Car* car : cars) benchmark::DoNotOptimize(car->IsRaceOver() || car->GetDamageState() != 0 || !car->IsVisible());
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) Car::HandleCarContact(cars[i], cars[j]);
        traffic->Update(kFrameMs);
        for (Car* car : cars) car->UpdateTrackPosition(kFrameMs);
        for (Car* car : cars) car->UpdateSceneNode(kFrameMs);
        world.track().UpdateRaceAudio(kFrameMs);
        for (Car* car : cars)
            if (!car->IsRaceOver()) car->PostStep(kFrameMs);
        // Makes the compiler treat memory as read here, so the frame's writes count as used.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdateWorldFloor);

} // namespace
