// Ten AI-driven cars cruising at up to 120 km/h on the car test oval of the
// running game (sample data): one frame of each car (the car update with its
// controls, the driving step, the wheel visuals and the track position)
// against the same cars' ground and wall queries alone (the four corner
// rays and the wall push-out, the floor of the frame's cost). Target:
// CarFrame at most 3x GroundAndWallQueries. PhysicsWorldStep is that
// world's physics step, reported beside them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysWorld.h"
#include "cars/Car.h"
#include "cars/PlayerCarControls.h"
#include "support/game/CarTestTrack.h"
#include "support/game/GameTestKit.h"

namespace {

constexpr int kCars = 10;
constexpr int kFrameMs = 33;

class CruisingCar : public Car {
public:
    CruisingCar(int row, int id) : Car(0, row, nullptr, id, 1, 0) {}
    void SetDamageLevel(int, float) override {}
    float GetDamageLevel(int) override { return 0.0f; }
};

struct CruisingWorld {
    CruisingWorld() {
        if (!kit.Start() || !track.Build(kit)) return;
        for (int i = 0; i < kCars; ++i) {
            cars.push_back(std::make_unique<CruisingCar>(i, i + 1));
            CruisingCar& car = *cars.back();
            const gametest::CarTestTrack::Pose pose =
                gametest::CarTestTrack::PoseAt(100.0f + 40.0f * static_cast<float>(i), (i % 3 - 1) * 5.0f);
            car.PlaceAt(pose.position, pose.rotation, false, true);
            car.SetSpline(track.route(), true);
        }
        // Up to speed before the measurement.
        for (int frame = 0; frame < 300; ++frame) Frame();
        ready = true;
    }
    ~CruisingWorld() {
        cars.clear();
        track.Tear();
        kit.Stop();
    }
    void Frame() {
        for (auto& car : cars) {
            car->GetControls()->SetRequests(car->m_speedKmh < 120.0f ? INPUT_THROTTLE : 0u);
            car->SetAiSteering(0.3f * car->GetAngleToTarget());
            car->Update(kFrameMs);
            car->Step(kFrameMs, false);
            car->UpdateWheelVisuals();
            car->UpdateTrackPosition(kFrameMs);
        }
    }

    gametest::GameKit kit;
    gametest::CarTestTrack track;
    std::vector<std::unique_ptr<CruisingCar>> cars;
    bool ready = false;
};

CruisingWorld& World() {
    static CruisingWorld world;
    return world;
}

void BM_CarFrame(benchmark::State& state) {
    CruisingWorld& world = World();
    if (!world.ready) return state.SkipWithError("the test oval did not build");
    for (auto _ : state) {
        world.Frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CarFrame);

void BM_GroundAndWallQueries(benchmark::State& state) {
    CruisingWorld& world = World();
    if (!world.ready) return state.SkipWithError("the test oval did not build");
    CollisionManager& collision = world.track.collision();
    for (auto _ : state) {
        for (auto& car : world.cars) {
            OrientedBox& box = car->GetBox();
            benchmark::DoNotOptimize(collision.ProbeGroundCorners(&box, nullptr, false, false));
            CollisionInfo info;
            benchmark::DoNotOptimize(collision.PushCarOutOfWalls(&box, &info, false, false));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GroundAndWallQueries);

void BM_PhysicsWorldStep(benchmark::State& state) {
    CruisingWorld& world = World();
    PhysWorld* physics = PhysWorld::GetInstance();
    if (!world.ready || !physics) return state.SkipWithError("no physics world");
    for (auto _ : state) physics->Step(kFrameMs / 1000.0f);
}
BENCHMARK(BM_PhysicsWorldStep);

} // namespace
