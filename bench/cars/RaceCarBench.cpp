// Building one AI race car with shader paint from the sample data (model
// section, model file with damage morphers, part binding, grouping, shadow,
// driver) against loading the same model section, model file and driver
// file alone (the floor of the build). Target: BuildAIRaceCar at most 1.5x
// LoadModelFilesAlone.
//
// Storing the rewind records of one snapshot's cars, ten race cars and ten
// traffic cars, against copying the same record bytes (the floor of the
// store). Target: StoreTwentyCarSnapshot at most 4x
// CopyTwentyCarSnapshotBytes. Each half is reported beside it:
// StoreTenRaceCarRecords against CopyTenRecordBytes and SaveTenTrafficRecords
// against CopyTenTrafficRecordBytes.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "application/Game.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "data/CarDataFile.h"
#include "render/RaceSceneManager.h"
#include "support/game/BareRaceCar.h"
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

// Ten race cars without model data and ten traffic cars without a model,
// each with its record stored once.
struct RecordCars {
    RecordCars() : records(kRecordCars), trafficRecords(kRecordCars) {
        for (int i = 0; i < kRecordCars; ++i) {
            const auto at = static_cast<std::size_t>(i);
            cars.push_back(gametest::MakeBareRaceCar());
            cars.back()->PlaceAt({10.0f * static_cast<float>(i), 0, 0}, {0, 0.5f, 0}, false, true);
            cars.back()->StoreSnapshot(records[at]);
            traffic.push_back(std::make_unique<TrafficCar>(-1, nullptr, i, Car::kAI));
            traffic.back()->PlaceAt({10.0f * static_cast<float>(i), 0, 20.0f}, {0, 0.5f, 0}, false, true);
            traffic.back()->SetVisible(true);
            traffic.back()->SaveState(trafficRecords[at]);
        }
    }
    // The bytes of one race-car record in use: all before the packed words,
    // and those.
    std::size_t RecordBytes() const { return sizeof(CarRewindState) - CarRewindState::kPackedCapacity + records[0].packedSize; }
    void StoreRaceCars() {
        for (int i = 0; i < kRecordCars; ++i) cars[static_cast<std::size_t>(i)]->StoreSnapshot(records[static_cast<std::size_t>(i)]);
    }
    void SaveTraffic() {
        for (int i = 0; i < kRecordCars; ++i)
            traffic[static_cast<std::size_t>(i)]->SaveState(trafficRecords[static_cast<std::size_t>(i)]);
    }
    std::vector<std::unique_ptr<RaceCar>> cars;
    std::vector<CarRewindState> records;
    std::vector<std::unique_ptr<TrafficCar>> traffic;
    std::vector<TrafficCarRewindState> trafficRecords;
};

RecordCars& Cars() {
    static RecordCars cars;
    return cars;
}

bool GameReady(benchmark::State& state) {
    if (!Game().ready) state.SkipWithError("the sample game does not start");
    return Game().ready;
}

// Runs `store` on the record cars, once per iteration.
template <class Store>
void StoreRecords(benchmark::State& state, Store store) {
    if (!GameReady(state)) return;
    RecordCars& c = Cars();
    for (auto _ : state) {
        store(c);
        benchmark::DoNotOptimize(c.records.data());
        benchmark::DoNotOptimize(c.trafficRecords.data());
        benchmark::ClobberMemory();
    }
}

// Copies the bytes in use of ten race-car records, of ten traffic records, or
// of both, once per iteration; each record starts where it would in its
// array of records.
void CopyRecordBytes(benchmark::State& state, bool raceCars, bool traffic) {
    if (!GameReady(state)) return;
    struct Span {
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Span> spans;
    std::size_t total = 0;
    const auto add = [&](std::size_t stride, std::size_t size) {
        for (int i = 0; i < kRecordCars; ++i, total += stride) spans.push_back({total, size});
    };
    if (raceCars) add(sizeof(CarRewindState), Cars().RecordBytes());
    if (traffic) add(sizeof(TrafficCarRewindState), sizeof(TrafficCarRewindState));
    std::vector<unsigned char> from(total, 1);
    std::vector<unsigned char> to(total);
    for (auto _ : state) {
        for (const Span& span : spans) std::memcpy(to.data() + span.offset, from.data() + span.offset, span.size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void StoreTenRaceCarRecords(benchmark::State& state) {
    StoreRecords(state, [](RecordCars& c) { c.StoreRaceCars(); });
}
void CopyTenRecordBytes(benchmark::State& state) { CopyRecordBytes(state, true, false); }

void SaveTenTrafficRecords(benchmark::State& state) {
    StoreRecords(state, [](RecordCars& c) { c.SaveTraffic(); });
}
void CopyTenTrafficRecordBytes(benchmark::State& state) { CopyRecordBytes(state, false, true); }

// One snapshot's cars: ten race cars and ten traffic cars.
void StoreTwentyCarSnapshot(benchmark::State& state) {
    StoreRecords(state, [](RecordCars& c) {
        c.StoreRaceCars();
        c.SaveTraffic();
    });
}
void CopyTwentyCarSnapshotBytes(benchmark::State& state) { CopyRecordBytes(state, true, true); }

BENCHMARK(CopyTenRecordBytes)->Unit(benchmark::kNanosecond);
BENCHMARK(StoreTenRaceCarRecords)->Unit(benchmark::kNanosecond);
BENCHMARK(CopyTenTrafficRecordBytes)->Unit(benchmark::kNanosecond);
BENCHMARK(SaveTenTrafficRecords)->Unit(benchmark::kNanosecond);
BENCHMARK(CopyTwentyCarSnapshotBytes)->Unit(benchmark::kNanosecond);
BENCHMARK(StoreTwentyCarSnapshot)->Unit(benchmark::kNanosecond);

} // namespace
