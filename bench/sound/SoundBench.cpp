// One race frame's sound work for eight cars on the real sound engine (the
// manual driver, no update threads): EngineSound::Update of each car with
// two of its three layers playing, SoundManager::UpdateListener and an
// unchanged SoundManager::SetGlobalPitch; against the floor of the same
// engine calls issued directly on the same emitters in the same run.
// Target: at most 1.3 times the floor, and at most 0.1 ms a frame.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "qan/QanEngine.h"
#include "qan/QanEngineInternal.h"
#include "qan/QanManualDriver.h"
#include "sound/EngineSound.h"
#include "sound/SoundManager.h"
#include "support/SoundFileWriters.h"
#include "zorvex/scene/CCameraSceneNode.h"

namespace {

constexpr int kCars = 8;
constexpr int kRpm = 2750;  // in the overlap of the two on-throttle layers

QanDriver* MakeManualDriver() { return new QanManualDriver(); }

// A camera node at (0, 2, 0) looking along +z, up +y.
class BenchSoundManager : public SoundManager {
public:
    BenchSoundManager() : m_camera(new zorvex::scene::CCameraSceneNode(-1, {0.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 1.0f}), false) {
        m_camera->setUpVector({0.0f, 1.0f, 0.0f});
        m_camera->updateAbsolutePosition(false);
    }

protected:
    const zorvex::scene::ICameraSceneNode* GetCameraNode() const override { return m_camera.get(); }

private:
    boost::intrusive_ptr<zorvex::scene::CCameraSceneNode> m_camera;
};

struct Race {
    std::vector<std::uint8_t> wav = testsupport::PcmWav(1, 22050, testsupport::TestSignal(1, 22050, 22050));
    std::unique_ptr<BenchSoundManager> sound;
    std::array<EngineSound, kCars> cars;
    std::array<EngineSoundInput, kCars> inputs;

    Race() {
        QanEngineInternal::SetDriverFactory(MakeManualDriver);
        sound = std::make_unique<BenchSoundManager>();
        QanEngine::GetInstance()->StopThreads();
        for (int c = 0; c < kCars; ++c) {
            EngineSoundSet set(2, 1);
            set.minimumRpm = 800;
            set.maximumRpm = 9000;
            set.initialRpm = kRpm;
            set.onThrottle.gain = set.offThrottle.gain = 1.0f;
            const int layers[3][3] = {{2000, 1000, 3000}, {4000, 2500, 5000}, {3000, 800, 9000}};
            for (int i = 0; i < 2; ++i) {
                set.onThrottle.data[i] = Data();
                set.onThrottle.pitchReference[i] = layers[i][0];
                set.onThrottle.low[i] = layers[i][1];
                set.onThrottle.high[i] = layers[i][2];
            }
            set.offThrottle.data[0] = Data();
            set.offThrottle.pitchReference[0] = layers[2][0];
            set.offThrottle.low[0] = layers[2][1];
            set.offThrottle.high[0] = layers[2][2];
            cars[c].SetParameters(set);
            inputs[c].mode = 2;
            inputs[c].rpm = kRpm;
            inputs[c].throttle = 1;
            inputs[c].position = {static_cast<float>(c) * 4.0f, 0.0f, 10.0f};
        }
        Frame();
        QanEngine::GetInstance()->Update();
    }
    ~Race() {
        for (EngineSound& car : cars) {
            EngineSoundInput stop;
            car.Update(stop);
        }
        sound.reset();
        QanEngineInternal::SetDriverFactory(nullptr);
    }
    QanDataHandle Data() {
        QanMemoryDescriptor descriptor{wav.data(), static_cast<std::int32_t>(wav.size()), 1, 0};
        return QanEngine::CreateData(0, &descriptor, 1, nullptr, 0);
    }
    void Frame() {
        for (int c = 0; c < kCars; ++c) cars[c].Update(inputs[c]);
        sound->SetGlobalPitch(1.0f);
        sound->UpdateListener(16);
    }
};

Race& TheRace() {
    static Race race;
    return race;
}

void BM_RaceFrameSound(benchmark::State& state) {
    Race& race = TheRace();
    for (auto _ : state) race.Frame();
}
BENCHMARK(BM_RaceFrameSound);

// The engine calls of the same frame: per playing layer the playing and
// validity queries, placement, gain and pitch; per idle layer the playing
// query; then the listener's read and three writes.
void BM_RaceFrameEngineCallsFloor(benchmark::State& state) {
    Race& race = TheRace();
    for (auto _ : state) {
        for (int c = 0; c < kCars; ++c) {
            const EngineSoundInput& in = race.inputs[c];
            for (int i = 0; i < 2; ++i) {
                const QanEmitterHandle& e = race.cars[c].GetOnThrottleEmitter(i);
                benchmark::DoNotOptimize(QanEngine::IsEmitterPlaying(e));
                benchmark::DoNotOptimize(QanEngine::IsEmitterValid(e));
                benchmark::DoNotOptimize(QanEngine::IsEmitterValid(e));
                QanEngine::SetEmitterPosition(e, in.position.X, in.position.Y, in.position.Z);
                QanEngine::SetEmitterDirection(e, in.direction.X, in.direction.Y, in.direction.Z);
                QanEngine::SetEmitterVelocity(e, in.velocity.X, in.velocity.Y, in.velocity.Z);
                QanEngine::SetEmitterGain(e, 0.5f, 0.0f);
                QanEngine::SetEmitterPitch(e, 1.0f, 0.0f);
            }
            benchmark::DoNotOptimize(QanEngine::IsEmitterPlaying(race.cars[c].GetOffThrottleEmitter(0)));
        }
        float x, y, z;
        QanEngine::GetListenerPosition(x, y, z);
        QanEngine::SetListenerPosition(0.0f, 2.0f, 0.0f);
        QanEngine::SetListenerOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
        QanEngine::SetListenerVelocity(x / 16.0f, (y - 2.0f) / 16.0f, z / 16.0f);
    }
}
BENCHMARK(BM_RaceFrameEngineCallsFloor);

} // namespace

BENCHMARK_MAIN();
