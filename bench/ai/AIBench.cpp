// One race frame of the computer drivers: nine opponents' driver steps and
// the traffic manager's update, against the floor of the same frame's car
// steps (the dynamics of the ten racers and ten traffic cars) alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "../world/BenchTrackScene.h"
#include "ai/AIDriver.h"
#include "ai/TrafficManager.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "support/game/BareRaceCar.h"
#include "world/TrackScene.h"

namespace {

// The racers take ids 0 to 9, with id 0 as the player. The loops below and the Racer accessor rely
// on this order.
constexpr int kRacers = 10;
constexpr int kTraffic = 10;
constexpr int kFrameMs = 33;

// Holds the whole field in one vector: the racers at 0 to 9, then the traffic cars at 10 to 19.
// Both benchmarks build their own, so neither starts from cars the other has moved.
class BenchRace {
public:
    BenchRace() {
        TrackScene& track = m_scene.track();
        Game::GetInstance()->SetRacing(true);
        for (int i = 0; i < kRacers; ++i) {
            auto* car = gametest::NewBareRaceCar();
            car->m_id = i;
            car->SetControllerType(i == 0 ? Car::kPlayer : Car::kAI);
            // Three lanes, 12 units between successive cars: car 4 starts at (3, 0, 48).
            car->SetPosition({3.0f * static_cast<float>(i % 3), 0.0f, 12.0f * static_cast<float>(i)});
            // The car furthest along z leads, so car 9 gets position 1 and the player's car 0
            // position 10.
            car->SetRacePosition(kRacers - i);
            car->m_speedKmh = 150.0f;
            car->EnableControls();
            track.AddRacer(car);
            cars.push_back(car);
        }
        for (int i = 0; i < kTraffic; ++i) {
            auto* car = new TrafficCar(-1, nullptr, 0, Car::kAI);
            car->SetVisible(true);
            car->SetPosition({-4.0f, 0.0f, 20.0f * static_cast<float>(i)});
            TrafficManager::GetInstance()->AddCar(car);
            track.AddTrafficCar(car);
            cars.push_back(car);
        }
        TrafficManager::GetInstance()->SetEnabled(true);
    }
    // The racing flag lives in the Game singleton and would outlast this object. It is cleared
    // before m_scene is destroyed.
    ~BenchRace() { Game::GetInstance()->SetRacing(false); }
    BenchRace(const BenchRace&) = delete;
    BenchRace& operator=(const BenchRace&) = delete;
    // The cast is unchecked: i must stay below kRacers, because later entries are TrafficCar
    // objects.
    RaceCar* Racer(int i) { return static_cast<RaceCar*>(cars[static_cast<std::size_t>(i)]); }
    std::vector<Car*> cars;

private:
    BenchTrackScene m_scene;
};

void BM_AIDriversAndTraffic(benchmark::State& state) {
    BenchRace race;
    TrafficManager* traffic = TrafficManager::GetInstance();
    for (auto _ : state) {
        // Starts at 1 to skip the player's car.
        for (int i = 1; i < kRacers; ++i) race.Racer(i)->GetAIDriver()->Update(kFrameMs);
        traffic->Update(kFrameMs);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AIDriversAndTraffic);

void BM_CarStepsFloor(benchmark::State& state) {
    BenchRace race;
    for (auto _ : state) {
        for (Car* car : race.cars) car->Update(kFrameMs);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CarStepsFloor);

} // namespace

BENCHMARK_MAIN();
