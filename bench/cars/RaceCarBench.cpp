// Building one AI race car with shader paint from the sample data (model
// section, model file with damage morphers, part binding, grouping, shadow,
// driver) against loading the same model section, model file and driver
// file alone (the floor of the build). Target: BuildAIRaceCar at most 1.5x
// LoadModelFilesAlone.
#include <benchmark/benchmark.h>

#include <string>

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

} // namespace
