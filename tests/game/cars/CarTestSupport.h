#pragma once
// The real game over the sample data set, with the car files' parameter and
// torque sections taken from tables a test can change before it starts the
// game: car row i is car file i, traffic row i traffic file i.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/services/Placeholders.h"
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

} // namespace cartest
