// Building one AI race car with shader paint from the sample data (model
// section, model file with damage morphers, part binding, grouping, shadow,
// driver) against loading the same model section, model file and driver
// file alone (the floor of the build). Target: BuildAIRaceCar at most 1.5x
// LoadModelFilesAlone.
//
// Storing the rewind records of ten race cars against copying the same
// record bytes (the floor of the store). Target: StoreTenRaceCarRecords at
// most 4x CopyTenRecordBytes.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "application/Game.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "render/RaceSceneManager.h"
#include "support/game/GameTestKit.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/io/CWindowReadFile.h"

namespace {

constexpr int kRow = 3;
constexpr int kDriver = 4;

RaceCarSetup AISetup() {
    RaceCarSetup setup;
    setup[RaceCar::kIsLocalPlayer] = 0;
    setup[RaceCar::kShaderPaint] = 1;
    setup[RaceCar::kDamageModel] = 1;
    return setup;
}

struct SampleGame {
    SampleGame() { ready = kit.Start(); }
    ~SampleGame() { kit.Stop(); }
    gametest::GameKit kit;
    bool ready = false;
};

SampleGame& Game() {
    static SampleGame game;
    return game;
}

void BuildAIRaceCar(benchmark::State& state) {
    if (!Game().ready) {
        state.SkipWithError("the sample game does not start");
        return;
    }
    for (auto _ : state) {
        auto* car = new RaceCar(kRow, AISetup(), kDriver, nullptr, 1, 1);
        benchmark::DoNotOptimize(car->GetPart(0));
        delete car;
    }
}

void LoadModelFilesAlone(benchmark::State& state) {
    if (!Game().ready) {
        state.SkipWithError("the sample game does not start");
        return;
    }
    CarDataFile* cars = Game().kit.game().GetCarData();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    RaceSceneManager* scenes = GetRaceSceneManager();
    for (auto _ : state) {
        zorvex::io::IReadFile* section = cars->OpenSection(kRow, cars->GetModelSection());
        const std::string name = section->getFileName();
        auto* window = new zorvex::io::CWindowReadFile(section, section->getSize() - section->getPos(), name.c_str());
        zorvex::collada::CRootSceneNode* embedded =
            zorvex::collada::CColladaDatabase::constructSceneFromReadFile(window, driver, false);
        const std::string file = name.substr(0, name.find(".car")) + "_fullres.bdae";
        zorvex::collada::CRootSceneNode* root =
            zorvex::collada::CColladaDatabase::constructSceneFromFile(file.c_str(), driver, nullptr);
        zorvex::scene::ISceneNode* person =
            scenes->AddColladaScene(nullptr, kDriverModelFiles[kDriver], false, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(root);
        if (person) {
            person->remove();
            person->drop();
        }
        if (root) root->drop();
        if (embedded) embedded->drop();
        window->drop();
        section->drop();
    }
}

BENCHMARK(LoadModelFilesAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildAIRaceCar)->Unit(benchmark::kMicrosecond);

constexpr int kRecordCars = 10;

// Ten race cars without model data, each with its record stored once.
struct RecordCars {
    RecordCars() : records(kRecordCars) {
        for (int i = 0; i < kRecordCars; ++i) {
            cars.push_back(std::make_unique<RaceCar>());
            cars.back()->PlaceAt({10.0f * static_cast<float>(i), 0, 0}, {0, 0.5f, 0}, false, true);
            cars.back()->StoreSnapshot(records[static_cast<std::size_t>(i)]);
        }
    }
    // The bytes of one record in use: all before the packed words, and those.
    std::size_t RecordBytes() const { return sizeof(CarRewindState) - CarRewindState::kPackedCapacity + records[0].packedSize; }
    std::vector<std::unique_ptr<RaceCar>> cars;
    std::vector<CarRewindState> records;
};

RecordCars& Cars() {
    static RecordCars cars;
    return cars;
}

void StoreTenRaceCarRecords(benchmark::State& state) {
    if (!Game().ready) {
        state.SkipWithError("the sample game does not start");
        return;
    }
    RecordCars& c = Cars();
    for (auto _ : state) {
        for (int i = 0; i < kRecordCars; ++i) c.cars[static_cast<std::size_t>(i)]->StoreSnapshot(c.records[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(c.records.data());
        benchmark::ClobberMemory();
    }
}

void CopyTenRecordBytes(benchmark::State& state) {
    if (!Game().ready) {
        state.SkipWithError("the sample game does not start");
        return;
    }
    const std::size_t bytes = Cars().RecordBytes();
    std::vector<unsigned char> from(bytes * kRecordCars, 1);
    std::vector<unsigned char> to(bytes * kRecordCars);
    for (auto _ : state) {
        for (int i = 0; i < kRecordCars; ++i) std::memcpy(to.data() + bytes * i, from.data() + bytes * i, bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(CopyTenRecordBytes)->Unit(benchmark::kNanosecond);
BENCHMARK(StoreTenRaceCarRecords)->Unit(benchmark::kNanosecond);

} // namespace
