// The race world's hot paths against their floors, measured in the same run:
// - a frame's 200 racer lookups (GetRacer over the game's track scene)
//   against the same 200 reads from a plain array of the racers;
// - the 15 animation-event command lines run as commands (no game: each
//   finds its command and reads its arguments, the engine-side effect being
//   absent) against the substring searches that choose their commands.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "BenchTrackScene.h"
#include "application/Application.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "support/game/BareRaceCar.h"
#include "world/TrackScene.h"
#include "world/AnimationEvents.h"
#include "world/RaceWorld.h"
#include "world/SlowMotion.h"

namespace {

constexpr int kRacers = 8;
constexpr int kLookups = 200;

// The application on the null driver with a track scene of eight racers.
class BenchRace {
public:
    BenchRace() {
        TrackScene& track = m_scene.track();
        for (int i = 0; i < kRacers; ++i) {
            auto* car = gametest::NewBareRaceCar();
            car->SetRacePosition(i + 1);
            track.AddRacer(car);
            racers[static_cast<std::size_t>(i)] = car;
        }
    }

    std::array<RaceCar*, kRacers> racers{};

private:
    BenchTrackScene m_scene;
};

void BM_RacerLookups(benchmark::State& state) {
    BenchRace race;
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) benchmark::DoNotOptimize(GetRacer((i & 7) - (i % 25 == 0 ? 1 : 0)));
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_RacerLookups);

void BM_RacerLookupsFloor(benchmark::State& state) {
    BenchRace race;
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            const int index = (i & 7) - (i % 25 == 0 ? 1 : 0);
            benchmark::DoNotOptimize(race.racers[static_cast<std::size_t>(index < 0 ? 0 : index)]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_RacerLookupsFloor);

// One line per command, in the order the commands are tried.
const char* const kLines[] = {
    "play_sound(engine_start)",
    "set_fade(300)",
    "set_fov_override(70,1)",
    "set_shake(0.5,300)",
    "set_slow_motion(200,200,3000,0.25)",
    "enable_driftingSmoke(1,2.5)",
    "enable_nitro",
    "Object_SetAnim(7,2,1)",
    "Object_SetEnabled(7,1)",
    "Object_SetCullingDistance(7,30)",
    "Game_PlaySound3D(crowd,1,2,3,0,0,0)",
    "Game_PlaySoundEvent(cheer,1,2,3,0,5,50)",
    "SetMusicPlaying(1,0.5)",
    "Game_SetAmbientalSound(wind)",
    "Game_StartIntroEngineReving",
};
const char* const kNames[] = {
    "play_sound",          "set_fade",           "set_fov_override",       "set_shake",
    "set_slow_motion",     "enable_driftingSmoke", "enable_nitro",         "Object_SetAnim",
    "Object_SetEnabled",   "Object_SetCullingDistance", "Game_PlaySound3D", "Game_PlaySoundEvent",
    "SetMusicPlaying",     "Game_SetAmbientalSound", "Game_StartIntroEngineReving",
};

void BM_EventCommands(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* line : kLines) ExecuteAnimationEventCommand(line);
    }
    StopSlowMotion();
    state.SetItemsProcessed(state.iterations() * 15);
}
BENCHMARK(BM_EventCommands);

void BM_EventCommandsFloor(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* line : kLines) {
            // The searches that choose the line's command: every name up to
            // the first that occurs.
            for (const char* name : kNames) {
                const char* found = std::strstr(line, name);
                benchmark::DoNotOptimize(found);
                if (found) break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 15);
}
BENCHMARK(BM_EventCommandsFloor);

} // namespace

BENCHMARK_MAIN();
