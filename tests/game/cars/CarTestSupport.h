#pragma once
// The real game over the sample data set, with the car files' parameter and
// torque sections taken from tables a test can change before it starts the
// game: car row i is car file i, traffic row i traffic file i.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../Physics/PhysTestUtil.h"
#include "Physics/CollisionManager.h"
#include "ai/TrafficManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/Car.h"
#include "cars/CarPhysics.h"
#include "data/CarDataFile.h"
#include "support/GameDataWriters.h"
#include "support/SampleData.h"
#include "support/ZipWriter.h"
#include "support/game/GameTestKit.h"

namespace cartest {

struct CarEntry {
    std::vector<std::uint32_t> words;
    std::vector<std::int32_t> torque;
    // The parameter section's count byte; -1: the word count.
    int countByte = -1;
};

inline CarEntry SampleEntry(const testsupport::CarTuning& tuning, std::int32_t peak) {
    return CarEntry{testsupport::CarParameterWords(tuning), testsupport::SampleTorqueTable(peak, tuning.maxRpm), -1};
}

class CarKit : public ::testing::Test {
protected:
    CarKit() {
        for (CarEntry& car : cars) car = SampleEntry(testsupport::SampleRaceCarTuning(), 320);
        for (CarEntry& car : traffic) car = SampleEntry(testsupport::SampleTrafficCarTuning(), 200);
    }
    void TearDown() override {
        built.clear();
        kit.Stop();
        // A player's car built here leaves its figures in the program-wide
        // copy; later tests start without them.
        GetSharedCarParameters() = SharedCarParameters{};
    }

    // Writes the data with the tables and starts the game.
    void Start() {
        std::string error;
        ASSERT_TRUE(testsupport::WriteSampleData(kit.resources(), error)) << error;
        testsupport::ZipWriter carZip;
        const auto& carNames = testsupport::CarFileNames();
        for (std::size_t i = 0; i < carNames.size(); ++i) {
            testsupport::CarFile car;
            car.id = static_cast<std::int32_t>(i) + 1;
            car.bodySections[0] = testsupport::CarParameterSectionBytes(cars[i].words, cars[i].countByte);
            car.bodySections[1] = testsupport::TorqueSectionBytes(cars[i].torque);
            carZip.addStored(carNames[i], testsupport::CarFileBytes(car));
        }
        ASSERT_TRUE(carZip.writeTo(kit.resources() + "Car.zip"));
        testsupport::ZipWriter trafficZip;
        const auto& trafficNames = testsupport::TrafficFileNames();
        for (std::size_t i = 0; i < trafficNames.size(); ++i)
            trafficZip.addStored(trafficNames[i],
                                 testsupport::TrafficFileBytes(
                                     {testsupport::CarParameterSectionBytes(traffic[i].words, traffic[i].countByte),
                                      testsupport::TorqueSectionBytes(traffic[i].torque),
                                      {}}));
        ASSERT_TRUE(trafficZip.writeTo(kit.resources() + "TrafficCar.zip"));
        gametest::KitOptions options;
        options.sampleData = false;
        ASSERT_TRUE(kit.Start(options)) << kit.error();
        CarDataFile* carData = kit.game().GetCarData();
        if (carData->GetRecordCount() == 0) carData->LoadCarData();
        TrafficManager* trafficData = kit.game().GetTrafficManager();
        if (trafficData->GetRecordCount() == 0) trafficData->LoadData(".traffic");
        GetSharedCarParameters() = SharedCarParameters{};
    }

    // A car of row `row` of the source, owned by the fixture.
    CarPhysics& Build(int row, int controllerType = 1, int source = CarPhysics::kSourceCarData, int upgrade = 0) {
        built.push_back(std::make_unique<CarPhysics>(row, controllerType, source, static_cast<std::uint8_t>(upgrade)));
        return *built.back();
    }

    CarEntry cars[15];
    CarEntry traffic[5];
    gametest::GameKit kit;
    std::vector<std::unique_ptr<CarPhysics>> built;
};

inline void AddQuad(phystest::TestMesh& mesh, float x0, float z0, float x1, float z1, float y, const char* material) {
    phystest::TestBuffer buffer;
    buffer.material = material;
    buffer.AddVertex(PhysVec3(x0, y, z0));
    buffer.AddVertex(PhysVec3(x1, y, z0));
    buffer.AddVertex(PhysVec3(x0, y, z1));
    buffer.AddVertex(PhysVec3(x1, y, z1));
    buffer.indices = {0, 2, 1, 1, 2, 3};
    mesh.buffers.push_back(buffer);
}

// The car kit with a collision manager and a floor made of quads.
class FloorKit : public CarKit {
protected:
    void SetUp() override {
        Start();
        m_manager = std::make_unique<CollisionManager>(nullptr);
    }
    void TearDown() override {
        built.clear();
        m_manager.reset();
        CarKit::TearDown();
    }
    void SetFloor(const phystest::TestMesh& mesh) {
        m_floorMesh = mesh;
        PhysWorld* world = PhysWorld::GetInstance();
        world->SetFloorCollision(&m_floorMesh, &m_floorNode);
        world->ResetFloorPose();
        world->UpdateFloorTransform();
    }
    // A car placed at the position, heading +Z.
    CarPhysics& PlaceCar(const zorvex::core::vector3df& position, int controllerType = 1) {
        CarPhysics& car = Build(0, controllerType);
        car.PlaceAt(position, zorvex::core::vector3df(0, 0, 0), false, true);
        return car;
    }

    std::unique_ptr<CollisionManager> m_manager;
    phystest::TestMesh m_floorMesh;
    phystest::TestNode m_floorNode{"Collision_Floor", ""};
};

// Full throttle set and requested every frame for `frames` steps of 33 ms;
// every wheel stays on surface 0 and neither airborne bit comes up. Returns
// the highest rpm.
inline int RunFullThrottle(CarPhysics& car, int frames) {
    int maxRpm = 0;
    for (int frame = 0; frame < frames; ++frame) {
        car.SetThrottle(100.0f);
        car.m_inputFlags = INPUT_THROTTLE;
        car.Step(33, false);
        if (car.GetRpm() > maxRpm) maxRpm = car.GetRpm();
        for (int w = 0; w < 4; ++w) EXPECT_EQ(car.GetWheel(w).surface, 0) << frame;
        EXPECT_EQ(car.GetStateFlags() & 0x30000, 0u) << frame;
        if (::testing::Test::HasFailure()) break;
    }
    return maxRpm;
}

// A car entity with the race car's damage store and its lap hooks counted.
class TestCar : public Car {
public:
    TestCar(int kind, int row, int id, int controllerType) : Car(kind, row, nullptr, id, controllerType, 0) {}
    void SetDamageLevel(int, float) override {}
    float GetDamageLevel(int) override { return 0.0f; }
    void OnNewLap() override { ++newLaps; }
    void OnLapRepeated() override { ++repeatedLaps; }
    bool IsTrafficCar() override { return traffic; }
    int newLaps = 0;
    int repeatedLaps = 0;
    bool traffic = false;
};

// The car kit with car entities of car row 0, owned by the fixture.
class CarEntityKit : public CarKit {
protected:
    void SetUp() override { Start(); }
    void TearDown() override {
        entities.clear();
        CarKit::TearDown();
    }
    TestCar& MakeCar(int controllerType = 1, int id = 0, int kind = 0) {
        entities.push_back(std::make_unique<TestCar>(kind, 0, id, controllerType));
        return *entities.back();
    }
    std::vector<std::unique_ptr<TestCar>> entities;
};

} // namespace cartest
